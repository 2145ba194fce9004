// The proving-ground scene through the QA console: every kind hitches, alone and as a road train.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/game.hpp"
#include "app/game_console.hpp"

namespace hr::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ProvingGroundRun {
    fs::path dir = fs::temp_directory_path() / ("hr_vehicle_console_" + std::to_string(::getpid()));
    std::ostringstream out;
    std::unique_ptr<Game> game;
    std::unique_ptr<QaConsole> console;
    ProvingGroundRun() {
        Options o;
        o.headless = true;
        o.assets = HR_ASSETS_DIR;
        o.data_dir = dir.string();
        o.scene = "ProvingGround";
        game = std::make_unique<Game>(o, "haulroad");
        EXPECT_TRUE(game->open_first_scene()) << game->engine().last_load_error();
        console = make_game_console(*game, out);
    }
    ~ProvingGroundRun() { fs::remove_all(dir); }
    // Runs the lines and returns the JSON lines they printed.
    std::vector<json> run(const std::string& script) {
        out.str("");
        std::istringstream in(script);
        console->run(in);
        std::vector<json> lines;
        std::istringstream printed(out.str());
        for (std::string l; std::getline(printed, l);)
            if (!l.empty()) lines.push_back(json::parse(l));
        return lines;
    }
};

TEST(ProvingGroundConsole, EveryKindHitchesAloneAndAsARoadTrainWithTheLevelsCameraValues) {
    ProvingGroundRun r;
    for (int kind = 0; kind < 6; ++kind) {
        for (int count : {1, 2}) {
            const auto lines = r.run("hitch " + std::to_string(kind) + " " + std::to_string(count) +
                                     "\nframes 30\nstate\n");
            ASSERT_EQ(lines.size(), 1u) << lines.front().dump();
            const json& truck = lines[0]["truck"];
            const json& camera = lines[0]["camera"];
            EXPECT_EQ(truck["trailers"], count) << kind;
            EXPECT_LT(truck["hitch_gap_m"].get<double>(), 0.01) << kind;
            EXPECT_EQ(camera["pitch"], count == 2 ? 18.0 : 12.0);
            EXPECT_EQ(camera["distance"], count == 2 ? 27.0 : 16.0);
            EXPECT_EQ(camera["height"], 3.0);
            EXPECT_EQ(camera["adjustment"], true);
            EXPECT_EQ(camera["largest_distance"], count == 2 ? 27.0 : 16.0);
        }
    }
}

TEST(ProvingGroundConsole, DriveMovesTheTruckAndBadArgumentsAreRefused) {
    ProvingGroundRun r;
    auto lines = r.run("drive 1 0 0\nwait 4\nstate\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(lines[0]["truck"]["speed_kmh"].get<double>(), 20.0);
    EXPECT_GT(lines[0]["truck"]["position"][2].get<double>(), 10.0);
    EXPECT_EQ(lines[0]["truck"]["engine_running"], true);
    EXPECT_EQ(lines[0]["truck"]["kinematic"], false);
    lines = r.run(
        "drive 1 0\ndrive 1.5 0 0\ndrive nan 0 0\ndrive 1 0 0x\nhitch 6 1\nhitch 0 3\nhitch -1 1\n"
        "hitch 0\n");
    ASSERT_EQ(lines.size(), 8u);
    for (const json& l : lines)
        EXPECT_TRUE(l.contains("error")) << l.dump();
    EXPECT_EQ(r.game->input().drive.throttle, 1.0f) << "a refused command changes nothing";
}

}  // namespace
}  // namespace hr::test
