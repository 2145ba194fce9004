#include "app/options.hpp"

#include <charconv>

namespace hr {

namespace {
template <class T>
bool parse_number(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

const char* usage_text() {
    return "usage: haulroad [--headless] [--script FILE] [--scene NAME] [--data-dir DIR]\n"
           "                [--device-memory MB] [--seed N] [--assets DIR]\n";
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
    ParsedOptions r;
    Options& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
            if (!parse_number(*v, o.device_memory_mb) || o.device_memory_mb < 0) {
                r.error = "--device-memory needs a whole number of megabytes";
                return r;
            }
        } else if (a == "--seed") {
            auto v = value();
            if (!v) return r;
            if (!parse_number(*v, o.seed)) {
                r.error = "--seed needs a whole number";
                return r;
            }
            o.seed_given = true;
        } else {
            r.error = "unknown option '" + a + "'";
            return r;
        }
    }
    return r;
}

}  // namespace hr
