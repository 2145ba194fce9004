#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/ads_console.hpp"
#include "app/game.hpp"
#include "app/options.hpp"
#include "app/qa_console.hpp"
#include "app/vehicle_console.hpp"
#if HAULROAD_WINDOWED
#include "platform/windowed_app.hpp"
#endif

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
#if HAULROAD_WINDOWED
        return hr::run_windowed(options, argv[0]);
#else
        // Built without the window and renderer: run the same game headless.
        std::fprintf(stderr,
                     "haulroad: built without a window; running headless (console on stdin)\n");
#endif
    }

    hr::Game game(options, argv[0]);
    if (!game.open_first_scene()) return 1;

    hr::QaConsole console(game, std::cout);
    hr::add_ads_console(console, game.ad_network());
    hr::add_vehicle_console(console, game);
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
