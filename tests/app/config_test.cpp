// The owner's config: every value has a kind and a range; a wrong one keeps its default with one
// error line naming the file and the key.
#include "app/config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "support/temp_dir.hpp"

namespace hr {
namespace {

// Writes a JSON text to a config file, reads it with load_game_config and checks both the settings
// that come out and the errors logged on the way. load() does the whole round and hands back a
// Loaded, and the tests compare that with literal values or with a default-built AdSettings.
// config_errors keeps the error level only, so lines of other levels do not upset the error
// counts.
std::vector<std::string> config_errors(const Log& log) {
    std::vector<std::string> out;
    for (const Log::Line& line : log.peek()) {
        if (line.level == Log::Level::Error) out.push_back(line.text);
    }
    return out;
}

// Holds copies of what a load leaves behind, so a test can still read them after load() has
// returned and its folder and log are gone. The path is kept because each error line must name it.
struct Loaded {
    GameConfig config;
    std::vector<std::string> errors;
    std::string file;
};

Loaded load(const std::string& text) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path / "config.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(file) << text;
    Log log(false);
    Loaded out{load_game_config(file, log), {}, file.string()};
    out.errors = config_errors(log);
    return out;
}

TEST(Config, GoodValuesAreTaken) {
    // 0 and 60 are the two ends of the range for delays, so this also shows that both ends are
    // accepted.
    const Loaded l = load(R"({"store_url": "https://example.com/store",
        "ads": {"fetch_delay_s": 0, "initialise_delay_s": 60, "rewarded_video_s": 30,
                "low_memory_mb": 3000, "test_mode": true, "banner_unit": "b"}})");
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(l.config.links.store_url, "https://example.com/store");
    EXPECT_EQ(l.config.ads.fetch_delay_s, 0.0);
    EXPECT_EQ(l.config.ads.initialise_delay_s, 60.0);
    EXPECT_EQ(l.config.ads.rewarded_video_s, 30.0);
    EXPECT_EQ(l.config.ads.low_memory_mb, 3000);
    EXPECT_EQ(l.config.ads.banner_unit, "b");
}

TEST(Config, AValueOutsideItsRangeOrOfTheWrongKindKeepsItsDefaultNamingFileAndKey) {
    const AdSettings defaults;
    // The first three entries fall outside the delay range. 1e309 is too large for a double, so it
    // gets the message for numbers that are not finite. 4294967296 is 2^32, which cut down to 32
    // bits would be 0 and pass as in range, so the check must see the full value. The limit
    // 1.04858e+06 is 1048576 printed to six digits.
    struct Case {
        const char* entry;
        const char* key;
        const char* why;
    } cases[] = {
        // A delay that would hold the game on the consent gate for ever, or overflow game time.
        {R"("initialise_delay_s": 9.2e9)", "ads.initialise_delay_s", "is outside 0 to 60 s"},
        {R"("fetch_delay_s": 9223372036)", "ads.fetch_delay_s", "is outside 0 to 60 s"},
        {R"("consent_delay_s": -1)", "ads.consent_delay_s", "is outside 0 to 60 s"},
        {R"("min_full_screen_gap_s": 1e309)", "ads.min_full_screen_gap_s", "not a finite number"},
        {R"("rewarded_video_s": 0)", "ads.rewarded_video_s", "is outside 1 to 300 s"},
        {R"("low_memory_mb": 4294967296)", "ads.low_memory_mb", "is outside 0 to 1.04858e+06 MB"},
        {R"("low_memory_mb": 2048.5)", "ads.low_memory_mb", "needs a whole number"},
        {R"("fetch_delay_s": "soon")", "ads.fetch_delay_s", "needs a number"},
        {R"("test_mode": 1)", "ads.test_mode", "needs true or false"},
        {R"("banner_unit": 7)", "ads.banner_unit", "needs a text"},
    };
    for (const Case& c : cases) {
        // Each case gets a file of its own with a single entry, so the one error expected can only
        // belong to that entry.
        const Loaded l = load(std::string(R"({"ads": {)") + c.entry + "}}");
        ASSERT_EQ(l.errors.size(), 1u) << c.entry;
        // Searching backwards from position 0 can match only at the start, so the line must begin
        // with the file and the key.
        EXPECT_EQ(l.errors[0].rfind("config '" + l.file + "': " + c.key + ": ", 0), 0u)
            << l.errors[0];
        EXPECT_NE(l.errors[0].find(c.why), std::string::npos) << l.errors[0];
        // These settings are compared in every case, not just the one at fault, so a bad entry may
        // not disturb its neighbours either.
        EXPECT_EQ(l.config.ads.fetch_delay_s, defaults.fetch_delay_s) << c.entry;
        EXPECT_EQ(l.config.ads.initialise_delay_s, defaults.initialise_delay_s) << c.entry;
        EXPECT_EQ(l.config.ads.low_memory_mb, defaults.low_memory_mb) << c.entry;
        EXPECT_EQ(l.config.ads.test_mode, defaults.test_mode) << c.entry;
    }
    const Loaded section = load(R"({"ads": [1, 2]})");
    ASSERT_EQ(section.errors.size(), 1u) << "a section that is not an object is said once";
    EXPECT_NE(section.errors[0].find("ads: needs an object"), std::string::npos);
    const Loaded text = load(R"({"store_url": ")" + std::string(3000, 'x') + R"("})");
    ASSERT_EQ(text.errors.size(), 1u);
    EXPECT_NE(text.errors[0].find("store_url: needs at most 2048 characters"), std::string::npos);
}

}  // namespace
}  // namespace hr
