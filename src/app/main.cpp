#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/game.hpp"
#include "app/options.hpp"
#include "app/qa_console.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    hr::ParsedOptions parsed = hr::parse_options(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "haulroad: %s\n%s", parsed.error.c_str(), hr::usage_text());
        return 2;
    }
    const hr::Options& options = parsed.options;
    if (options.help) {
        std::fputs(hr::usage_text(), stdout);
        return 0;
    }
    if (!options.headless) {
        // The window and renderer are not part of this build yet: run the same game headless.
        std::fprintf(
            stderr, "haulroad: no window in this build yet; running headless (console on stdin)\n");
    }

    hr::Game game(options, argv[0]);
    if (!game.open_first_scene()) return 1;

    hr::QaConsole console(game, std::cout);
    if (!options.script.empty()) {
        std::ifstream in(options.script);
        if (!in) {
            std::fprintf(stderr, "haulroad: cannot read script '%s'\n", options.script.c_str());
            return 2;
        }
        console.run(in);
    } else {
        console.run(std::cin);
    }
    return 0;
}
