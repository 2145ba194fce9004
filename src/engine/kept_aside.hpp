#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace hr {

// A file of the player's that the game cannot use (a damaged store, a decision file that is not
// one) is not the game's to delete: it is renamed beside itself and kept for whoever wants to
// look at it.

// The first free name "<file>.<why>-<UTC yyyymmddThhmmss>", with "-2", "-3"... added while that
// name, or that name with one of `companions` ("-wal"...) appended, is taken.
std::filesystem::path kept_aside_name(const std::filesystem::path& file, std::string_view why,
                                      std::initializer_list<const char*> companions = {});

// Whether anything (a file, a folder, a link, even a dangling one) has this name.
bool name_taken(const std::filesystem::path& path);

// Flushes a folder's entries to the disk, so that a rename or a new file in it survives a power
// cut. False if the folder could not be synced.
bool sync_folder(const std::filesystem::path& folder);

}  // namespace hr
