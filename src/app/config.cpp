/*
 * Builds a GameConfig by starting from the defaults and overwriting only the values that pass
 * their checks. The whole text is parsed first; text that does not parse, or a top level that is
 * not an object, ends the load with the defaults untouched. After that a Reader looks up one key
 * at a time, checks its type and its range or length, and either writes the caller's variable or
 * logs an error and leaves it alone. One bad value therefore never costs the others.
 */
#include "app/config.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/json_text.hpp"
#include "engine/log.hpp"
#include "engine/range.hpp"

namespace hr {

namespace {

using nlohmann::json;

// Waits of the test ad network: long enough for any test of the game, short enough that a slip
// of the keyboard cannot leave it waiting for days (or overflow game time).
constexpr Range kDelayRange{0.0, 60.0, "s"};
constexpr Range kGapRange{0.0, 3600.0, "s"};
// The lower bound refuses a video of 0.5 s, while the delays and the gap may be shorter than a
// second.
constexpr Range kVideoRange{1.0, 300.0, "s"};
constexpr Range kMemoryRange{0.0, 1'048'576.0, "MB"};
// Addresses and ad unit names.
constexpr std::size_t kMaxTextLength = 2048;

// Reads one value after another; a value that is missing keeps its default, and one that is
// wrong keeps it too, with one error line naming the file and the key.
class Reader {
  public:
    // Keeps references to the document and the log, so both must outlive the reader; the file name
    // is its own copy, used in error lines.
    Reader(const json& doc, Log& log, std::string file) : doc_(doc), log_(log), file_(file) {}

    void read(const char* section, const char* key, bool& out) {
        if (const json* v = find(section, key)) {
            if (!v->is_boolean()) return bad(section, key, "needs true or false");
            out = v->get<bool>();
        }
    }
    void read(const char* section, const char* key, std::string& out) {
        if (const json* v = find(section, key)) {
            if (!v->is_string()) return bad(section, key, "needs a text");
            const auto& text = v->get_ref<const std::string&>();
            if (text.size() > kMaxTextLength) {
                return bad(section, key,
                           "needs at most " + std::to_string(kMaxTextLength) + " characters");
            }
            out = text;
        }
    }
    // range_refusal answers with the reason, or with an empty text when the value is allowed. A
    // whole number such as 5 is accepted here as well as 5.0.
    void read(const char* section, const char* key, double& out, const Range& range) {
        if (const json* v = find(section, key)) {
            if (!v->is_number()) return bad(section, key, "needs a number");
            const std::string why = range_refusal(v->get<double>(), range);
            if (!why.empty()) return bad(section, key, why);
            out = v->get<double>();
        }
    }
    // A number written with a fraction, even 512.0, is refused, because the JSON library stores it
    // as floating point. The range is checked on the double before the narrowing, so 3000000000
    // for low_memory_mb is refused instead of wrapping in the cast to int.
    void read(const char* section, const char* key, int& out, const Range& range) {
        if (const json* v = find(section, key)) {
            if (!v->is_number_integer()) return bad(section, key, "needs a whole number");
            const std::string why = range_refusal(v->get<double>(), range);
            if (!why.empty()) return bad(section, key, why);
            out = static_cast<int>(v->get<std::int64_t>());
        }
    }

  private:
    // Returns a pointer into the document, or nullptr when there is nothing to read; a null
    // section means the top level. A key set to null still counts as present, so it fails the
    // caller's type check and is logged, while an absent key stays silent.
    const json* find(const char* section, const char* key) {
        const json* s = &doc_;
        if (section) {
            // Indexing a const document with a key it lacks is undefined in the JSON library, so
            // the section's presence is checked first.
            if (!doc_.contains(section)) return nullptr;
            s = &doc_[section];
            if (!s->is_object()) {
                // insert reports true only the first time, so a file with "ads": 5 gives one error
                // line and not one for each of the ad settings read from it.
                if (reported_.insert(section).second)
                    bad(section, nullptr, "needs an object {...}");
                return nullptr;
            }
        }
        const auto it = s->find(key);
        return it == s->end() ? nullptr : &*it;
    }
    // Names the value as the owner would look for it: ads.test_mode inside a section, store_url at
    // the top level, and plain ads when the section itself is wrong.
    void bad(const char* section, const char* key, const std::string& why) {
        std::string name = section ? section : "";
        if (key) name += (name.empty() ? "" : ".") + std::string(key);
        log_.error("config '" + file_ + "': " + name + ": " + why + "; keeping the default");
    }
    const json& doc_;
    Log& log_;
    std::string file_;
    std::set<std::string> reported_;  // sections that are not objects, said once each
};

}  // namespace

GameConfig load_game_config(const std::filesystem::path& file, Log& log) {
    GameConfig c;
    // An assets folder without a config (a test's) runs on the defaults.
    std::ifstream in(file, std::ios::binary);
    if (!in) return c;
    std::ostringstream text;
    text << in.rdbuf();
    json doc;
    try {
        doc = parse_json_text(text.str(), HugeNumbers::AsLargest);
    } catch (const JsonTextError& e) {
        log.error("config '" + file.string() + "': not valid JSON: " + e.what() +
                  "; using defaults");
        return c;
    }
    if (!doc.is_object()) {
        log.error("config '" + file.string() + "' is not a JSON object; using defaults");
        return c;
    }
    Reader r(doc, log, file.string());
    r.read(nullptr, "store_url", c.links.store_url);
    r.read(nullptr, "privacy_url", c.links.privacy_url);
    // A reference into c, so the reads below fill the config that is returned.
    AdSettings& a = c.ads;
    r.read("ads", "test_mode", a.test_mode);
    r.read("ads", "banner_unit", a.banner_unit);
    r.read("ads", "interstitial_unit", a.interstitial_unit);
    r.read("ads", "rewarded_unit", a.rewarded_unit);
    r.read("ads", "app_open_unit", a.app_open_unit);
    r.read("ads", "app_open_enabled", a.app_open_enabled);
    r.read("ads", "fetch_delay_s", a.fetch_delay_s, kDelayRange);
    r.read("ads", "consent_delay_s", a.consent_delay_s, kDelayRange);
    r.read("ads", "initialise_delay_s", a.initialise_delay_s, kDelayRange);
    r.read("ads", "min_full_screen_gap_s", a.min_full_screen_gap_s, kGapRange);
    r.read("ads", "rewarded_video_s", a.rewarded_video_s, kVideoRange);
    r.read("ads", "low_memory_mb", a.low_memory_mb, kMemoryRange);
    return c;
}

}  // namespace hr
