#include "app/config.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/log.hpp"

namespace hr {

namespace {

using nlohmann::json;

class Reader {
  public:
    Reader(const json& doc, Log& log, std::string file) : doc_(doc), log_(log), file_(file) {}

    template <class T>
    void read(const char* section, const char* key, T& out) {
        const json* s = &doc_;
        if (section) {
            if (!doc_.contains(section)) return;
            s = &doc_[section];
            if (!s->is_object()) return bad(section, "", "an object");
        }
        if (!s->contains(key)) return;
        const json& v = (*s)[key];
        if constexpr (std::is_same_v<T, bool>) {
            if (!v.is_boolean()) return bad(section, key, "true or false");
        } else if constexpr (std::is_same_v<T, int>) {
            if (!v.is_number_integer()) return bad(section, key, "a whole number");
        } else if constexpr (std::is_same_v<T, double>) {
            if (!v.is_number() || v.get<double>() < 0) return bad(section, key, "a number >= 0");
        } else {
            if (!v.is_string()) return bad(section, key, "a text");
        }
        out = v.get<T>();
    }

  private:
    void bad(const char* section, const char* key, const char* want) {
        log_.error("config '" + file_ + "': " + (section ? std::string(section) + "." : "") + key +
                   " needs " + want + "; keeping the default");
    }
    const json& doc_;
    Log& log_;
    std::string file_;
};

}  // namespace

GameConfig load_game_config(const std::filesystem::path& file, Log& log) {
    GameConfig c;
    // An assets folder without a config (a test's) runs on the defaults.
    std::ifstream in(file, std::ios::binary);
    if (!in) return c;
    std::ostringstream text;
    text << in.rdbuf();
    const json doc = json::parse(text.str(), nullptr, false);
    if (!doc.is_object()) {
        log.error("config '" + file.string() + "' is not a JSON object; using defaults");
        return c;
    }
    Reader r(doc, log, file.string());
    r.read(nullptr, "store_url", c.links.store_url);
    r.read(nullptr, "privacy_url", c.links.privacy_url);
    AdSettings& a = c.ads;
    r.read("ads", "test_mode", a.test_mode);
    r.read("ads", "banner_unit", a.banner_unit);
    r.read("ads", "interstitial_unit", a.interstitial_unit);
    r.read("ads", "rewarded_unit", a.rewarded_unit);
    r.read("ads", "app_open_unit", a.app_open_unit);
    r.read("ads", "app_open_enabled", a.app_open_enabled);
    r.read("ads", "fetch_delay_s", a.fetch_delay_s);
    r.read("ads", "consent_delay_s", a.consent_delay_s);
    r.read("ads", "initialise_delay_s", a.initialise_delay_s);
    r.read("ads", "min_full_screen_gap_s", a.min_full_screen_gap_s);
    r.read("ads", "rewarded_video_s", a.rewarded_video_s);
    r.read("ads", "low_memory_mb", a.low_memory_mb);
    return c;
}

}  // namespace hr
