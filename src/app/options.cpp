/*
 * Turns the command line into an Options value, walking the arguments once from left to right. The
 * first mistake ends the walk with a text in error; fields read before it stay set, so a caller
 * has to look at error before it uses options, as main does. An option given twice keeps its last
 * value. Numbers and sizes are checked here, while file, folder and scene names are passed on as
 * typed.
 */
#include "app/options.hpp"

#include <charconv>

namespace hr {

namespace {
// Succeeds only when the whole text is one number that fits T: "12x" stops at the x, an empty text
// has no digits and an overflow sets ec. A leading space or plus sign is refused, and for an
// unsigned T such as the seed's a minus sign too.
template <class T>
bool parse_number(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

const char* usage_text() {
    return "usage: haulroad [--headless] [--script FILE] [--scene NAME] [--data-dir DIR]\n"
           "                [--device-memory MB] [--seed N] [--assets DIR]\n"
           "                [--consent ok|decline|update-error|form-error]\n"
           "                [--fullscreen] [--size WxH] [--frames N] [--screenshot FILE]\n"
           "                [--bench] [--bench-capped] [--bench-passes] [--autopilot]\n";
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
    ParsedOptions r;
    Options& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it
        // again as an option. It is taken whatever it looks like: "--script --bench" names a
        // script "--bench".
        auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                r.error = a + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--script") {
            if (auto v = value())
                o.script = *v;
            else
                return r;
        } else if (a == "--scene") {
            if (auto v = value())
                o.scene = *v;
            else
                return r;
        } else if (a == "--data-dir") {
            if (auto v = value())
                o.data_dir = *v;
            else
                return r;
        } else if (a == "--assets") {
            if (auto v = value())
                o.assets = *v;
            else
                return r;
        } else if (a == "--device-memory") {
            auto v = value();
            if (!v) return r;
            // A negative number parses but is refused, which leaves the default of -1 to mean that
            // none was given.
            if (!parse_number(*v, o.device_memory_mb) || o.device_memory_mb < 0) {
                r.error = "--device-memory needs a whole number of megabytes";
                return r;
            }
        } else if (a == "--consent") {
            auto v = value();
            if (!v) return r;
            if (*v != "ok" && *v != "decline" && *v != "update-error" && *v != "form-error") {
                r.error = "--consent needs ok, decline, update-error or form-error";
                return r;
            }
            o.consent = *v;
        } else if (a == "--seed") {
            auto v = value();
            if (!v) return r;
            if (!parse_number(*v, o.seed)) {
                r.error = "--seed needs a whole number";
                return r;
            }
            // Tells a typed seed of 0 from no seed at all, as both leave 0 in seed.
            o.seed_given = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--bench") {
            o.bench = true;
        } else if (a == "--bench-passes") {
            o.bench = o.bench_passes = true;
        } else if (a == "--bench-capped") {
            o.bench = o.bench_capped = true;
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--screenshot") {
            if (auto v = value())
                o.screenshot = *v;
            else
                return r;
        } else if (a == "--frames") {
            auto v = value();
            if (!v) return r;
            if (!parse_number(*v, o.frames) || o.frames < 1) {
                r.error = "--frames needs a whole number of frames, at least 1";
                return r;
            }
        } else if (a == "--size") {
            auto v = value();
            if (!v) return r;
            // Split at the first x: "1280x720" gives 1280 and 720, while "1280x720x2" fails
            // because "720x2" is not a whole number. The npos test has to come first, as x + 1
            // would wrap to 0 and read the whole text as the height.
            const std::size_t x = v->find('x');
            if (x == std::string::npos || !parse_number(v->substr(0, x), o.width) ||
                !parse_number(v->substr(x + 1), o.height) || o.width < 320 || o.height < 180 ||
                o.width > 16384 || o.height > 16384) {
                r.error = "--size needs WIDTHxHEIGHT in pixels, at least 320x180";
                return r;
            }
        } else {
            r.error = "unknown option '" + a + "'";
            return r;
        }
    }
    // A screenshot without a frame count is taken of the first frame.
    if (!o.screenshot.empty() && o.frames == 0) o.frames = 1;
    return r;
}

}  // namespace hr
