#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace hr {
namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Runs the real game on a sample scene at 1280x720 and reads its screenshot. Uses the X display
// when there is one (CI runs the tests under xvfb-run), else SDL's offscreen driver; audio goes to
// SDL's dummy driver. Empty when no window can be opened at all, with the reason in `why`.
Picture run_game(const std::string& scene, int frames, std::string& why,
                 const char* assets = HR_WINDOWED_ASSETS) {
    const fs::path dir = fs::temp_directory_path() / ("hr_smoke_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path png = dir / (scene + ".png");
    const fs::path log = dir / "stderr.txt";
    // In sanitizer builds the game's leak check stays off: Mesa's driver is unloaded before it
    // runs, so the driver's allocations cannot be told from ours (the unit tests check ours).
    std::string env =
        "SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} ASAN_OPTIONS=${ASAN_OPTIONS}:detect_leaks=0 ";
    if (!std::getenv("DISPLAY")) env += "SDL_VIDEODRIVER=offscreen ";
    // A hung game fails the test instead of stalling the whole run.
    const std::string cmd = env + "timeout 60 '" HR_HAULROAD_BIN "' --assets '" + assets +
                            "' --data-dir '" + dir.string() + "' --scene " + scene +
                            " --size 1280x720 --frames " + std::to_string(frames) +
                            " --screenshot '" + png.string() + "' 2>'" + log.string() + "'";
    const int rc = std::system(cmd.c_str());
    Picture p;
    int channels = 0;
    unsigned char* data =
        rc == 0 ? stbi_load(png.c_str(), &p.width, &p.height, &channels, 3) : nullptr;
    if (data) {
        p.rgb.assign(data, data + static_cast<std::size_t>(p.width) *
                                      static_cast<std::size_t>(p.height) * 3);
        stbi_image_free(data);
    } else {
        FILE* f = std::fopen(log.c_str(), "r");
        char buf[512] = {0};
        if (f) {
            const std::size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
            buf[n] = 0;
            std::fclose(f);
        }
        why = "exit " + std::to_string(rc) + ": " + buf;
    }
    fs::remove_all(dir);
    return p;
}

// What the game says when there is no display at all (as opposed to a failure of ours).
bool no_display(const std::string& why) {
    return why.find("cannot open a window") != std::string::npos ||
           why.find("cannot start the video system") != std::string::npos;
}

bool near(std::array<int, 3> c, std::array<int, 3> want, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(c[i] - want[i]) > tolerance) return false;
    }
    return true;
}

std::size_t distinct_colours(const Picture& p) {
    std::set<int> seen;
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3 * 97)
        seen.insert(p.rgb[i] << 16 | p.rgb[i + 1] << 8 | p.rgb[i + 2]);
    return seen.size();
}

TEST(WindowedSmoke, MenuPanelShowsItsColoursAndButtons) {
    std::string why;
    const Picture p = run_game("Menu", 10, why);
    if (p.rgb.empty() && no_display(why)) GTEST_SKIP() << "no display to render on: " << why;
    ASSERT_FALSE(p.rgb.empty()) << why;
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 720);
    EXPECT_GT(distinct_colours(p), 20u) << "not blank";
    // The layout at 1280x720 is the 1920x1080 one at two thirds. The panel's green (0.13, 0.55,
    // 0.33) inside its left margin, the primary button's orange on its face, the backdrop in a
    // corner.
    EXPECT_TRUE(near(p.at(330, 600), {33, 140, 84}, 6)) << "panel";
    EXPECT_TRUE(near(p.at(400, 470), {250, 158, 26}, 14)) << "primary button";
    EXPECT_TRUE(near(p.at(20, 700), {15, 23, 41}, 4)) << "backdrop";
    // The title art was generated and drawn: orange plate at the top.
    const auto title = p.at(420, 60);
    EXPECT_GT(title[0], 200);
    EXPECT_LT(title[2], 80);
}

// The game's own main menu over its dusk picture, which is kept at 16 bits a texel: the night sky
// at the top, the sunset's glow low on the left, the hills below it.
TEST(WindowedSmoke, MainMenuShowsItsDuskPictureInItsOwnColours) {
    std::string why;
    const Picture p = run_game("MainMenu", 10, why, HR_ASSETS_DIR);
    if (p.rgb.empty() && no_display(why)) GTEST_SKIP() << "no display to render on: " << why;
    ASSERT_FALSE(p.rgb.empty()) << why;
    const auto sky = p.at(20, 20);
    EXPECT_TRUE(sky[2] > sky[0] && sky[2] > sky[1] && sky[2] < 70) << "night sky";
    const auto glow = p.at(200, 400);
    EXPECT_TRUE(glow[0] > 230 && glow[1] > 140 && glow[1] < 220 && glow[2] < 140) << "sunset";
    const auto hills = p.at(150, 440);
    EXPECT_TRUE(hills[0] > hills[1] + 30 && hills[2] > hills[1]) << "mauve hills";
}

TEST(WindowedSmoke, YardShowsSkyGroundAndTheLitBox) {
    std::string why;
    const Picture p = run_game("Yard", 5, why);
    if (p.rgb.empty() && no_display(why)) GTEST_SKIP() << "no display to render on: " << why;
    ASSERT_FALSE(p.rgb.empty()) << why;
    const auto sky = p.at(100, 20);
    EXPECT_GT(sky[2], sky[0] + 40) << "blue sky at the top";
    const auto grass = p.at(1000, 200);
    EXPECT_GT(grass[1], grass[0] + 30) << "green hill";
    EXPECT_GT(grass[1], grass[2] + 30) << "green hill";
    const auto box = p.at(640, 320);
    EXPECT_GT(box[0], 150) << "the red crate, lit";
    EXPECT_LT(box[1], 120);
    // The crate's shadow on the road beside it, against the sunlit road a little further left.
    const auto shadow = p.at(565, 370);
    const auto road = p.at(480, 380);
    EXPECT_GT(road[0], 30) << "sunlit asphalt";
    EXPECT_LT(shadow[0] * 10, road[0] * 6) << "the crate's shadow";
    EXPECT_LT(shadow[2] * 10, road[2] * 6) << "the crate's shadow";
}

TEST(WindowedSmoke, InstancedSceneryLooksAsMergedScenery) {
    // The same grove of pines (near copies, and two past the distance where the far version is
    // drawn) drawn instanced and merged.
    std::string why;
    const Picture instanced = run_game("Grove", 5, why);
    if (instanced.rgb.empty() && no_display(why))
        GTEST_SKIP() << "no display to render on: " << why;
    ASSERT_FALSE(instanced.rgb.empty()) << why;
    const Picture merged = run_game("GroveMerged", 5, why);
    ASSERT_FALSE(merged.rgb.empty()) << why;
    ASSERT_EQ(instanced.rgb.size(), merged.rgb.size());
    // The pines stand where the sky would be: needles above the horizon in the middle.
    int needles = 0;
    for (int y = 180; y < 300; ++y) {
        const auto c = instanced.at(565, y);
        needles += c[1] > c[2] + 20 && c[1] > c[0];
    }
    EXPECT_GT(needles, 60) << "the pines are drawn";
    std::size_t differ = 0;
    for (int y = 0; y < merged.height; ++y) {
        for (int x = 0; x < merged.width; ++x) {
            if (!near(instanced.at(x, y), merged.at(x, y), 8)) ++differ;
        }
    }
    EXPECT_LT(differ, instanced.rgb.size() / 3 / 1000) << "pixels that differ";
}

}  // namespace
}  // namespace hr
