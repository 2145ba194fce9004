#pragma once

#include <filesystem>
#include <string_view>

namespace hr::fuzz {

// Fuzz targets: each takes any bytes and runs them through the game as a file or a person
// would give them. Whatever the loader or the console make of them (a refusal is them doing
// their job) is fine; a crash, a hang or a sanitizer's report is the fault being looked for.
// Each keeps one game for the whole run, made on first use from the assets folder.

// The bytes as the text of a scene file of the game (with the game's prefabs, trucks and
// trailers beside it): read, parsed and built as the engine opens a scene, then shown and run
// for two frames.
void scene_file(std::string_view text);

// The bytes as one line of the headless QA console, in a game that starts at the consent gate
// and goes wherever the lines take it. Counts of frames and seconds are held to a second or so
// a line (a fuzzed "wait 86400" would run a day of game time; the console's own bounds are
// tested elsewhere); a line that ends the run starts a new one.
void console_line(std::string_view line);
// The same in a game that starts in the driving scene, on level 1 with one trailer.
void console_line_driving(std::string_view line);

// The game's assets folder, where the targets take their corpus and their files from.
std::filesystem::path assets_dir();

}  // namespace hr::fuzz
