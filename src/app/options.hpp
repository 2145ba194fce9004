#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hr {

// The command line. Development and QA settings only: players start the game without any.
struct Options {
    bool headless = false;
    std::string script;         ///< --script FILE: console commands (headless); "" reads stdin
    std::string scene;          ///< --scene NAME: open this scene instead of the first in the build
    std::string data_dir;       ///< --data-dir DIR: the settings store's folder
    int device_memory_mb = -1;  ///< --device-memory MB: pretend the device has this much memory
    std::uint64_t seed = 0;     ///< --seed N: random draws (a fixed default keeps runs repeatable)
    bool seed_given = false;
    std::string assets;  ///< --assets DIR: where assets/ is, found next to the program if unset
    bool help = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  ///< non-empty: the command line is wrong and this says how
};

ParsedOptions parse_options(const std::vector<std::string>& args);
const char* usage_text();

}  // namespace hr
