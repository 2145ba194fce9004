#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace hr {

// The settings store's own write-ahead log, told apart from one that is not.
//
// SQLite replays whatever valid WAL lies beside a database and checkpoints it in: a WAL of
// another database (restored from a backup beside this one, copied from another device) would
// overwrite the store's pages for good. Nothing in SQLite's formats ties a WAL to its database,
// so the store ties them itself: it gives each store file a random identity in its header's
// user_version (offset 60 of page 1) and sets it again in every transaction it commits, so
// every page 1 in its WAL carries it. A WAL whose last committed page 1 carries another
// identity (or whose pages are of another size) is not the store's.
//
// A WAL without a page 1 cannot be told apart (a tool's change to the file, a store from before
// identities) and counts as the store's, as does every WAL beside a store without an identity.

// Why the WAL beside `db_file` is not the store's own; empty when it is, or when there is none
// or none SQLite would replay. Reads the files only; SQLite's formats are documented in
// https://www.sqlite.org/fileformat2.html ("The Write-Ahead Log").
std::string foreign_wal(const std::filesystem::path& db_file);

// A fresh identity for a store: random, never 0 (0 is a store without one).
std::int32_t new_store_identity();

}  // namespace hr
