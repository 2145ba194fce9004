// The proving-ground scene through the QA console: every kind hitches, alone and as a road train.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <sstream>

#include "app/game.hpp"
#include "app/game_console.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/truck.hpp"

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
    EXPECT_EQ(r.game->input().drive().throttle, 1.0f) << "a refused command changes nothing";
}

// The proving ground's road runs along x = 0 from z = -40 m to z = 148 m, where the climb begins.
constexpr double kRoadEndZ = 148.0;

struct Sample {
    double speed_kmh;
    glm::dvec3 position;
};

// One frame through the console, then the truck's speed and position, read off the truck itself
// (a whole state line a frame would cost most of the test's time).
Sample step(ProvingGroundRun& r) {
    r.console->execute("frames 1");
    const SceneObject* o = r.game->engine().active_scene()->find("Truck");
    const Truck* truck = o ? o->get_component<Truck>() : nullptr;
    if (!truck) throw std::runtime_error("the proving ground has no truck");
    const glm::vec3 p = o->world_position();
    return {truck->speed_kmh(), {p.x, p.y, p.z}};
}

// Frames until `done` holds or `limit_s` passes; how many frames that took.
template <class F>
int frames_until(ProvingGroundRun& r, double limit_s, F done) {
    const int limit = static_cast<int>(limit_s * 60.0);
    for (int f = 1; f <= limit; ++f) {
        if (done(step(r))) return f;
    }
    return limit + 1;
}

// What a heavy truck does on level asphalt: neither a sports car nor a wall when it brakes.
TEST(ProvingGroundConsole, LoneTractorPullsAwayToFortyKmhInFourToEightSeconds) {
    ProvingGroundRun r;
    r.run("frames 29\n");  // settle on the springs
    const Sample rest = step(r);
    r.run("drive 1 0 0\n");
    Sample at{};
    const int frames = frames_until(r, 20.0, [&](const Sample& s) {
        at = s;
        return s.speed_kmh >= 40.0;
    });
    const double seconds = frames / 60.0;
    EXPECT_GE(seconds, 4.0);
    EXPECT_LE(seconds, 8.0);
    EXPECT_LT(std::abs(at.position.x), 2.0) << "it stayed on the road";
    EXPECT_LT(at.position.z, kRoadEndZ);
    RecordProperty("tractor_seconds_0_to_40_kmh", std::to_string(seconds));
    RecordProperty("tractor_metres_0_to_40_kmh",
                   std::to_string(glm::length(at.position - rest.position)));
}

TEST(ProvingGroundConsole, RoadTrainStopsFromFiftyKmhInFifteenToThirtyMetres) {
    ProvingGroundRun r;
    r.run("hitch 0 2\nframes 90\n");  // the hitches ease in over a second
    r.run("drive 1 0 0\n");
    Sample start{};
    const int pull_frames = frames_until(r, 60.0, [&](const Sample& s) {
        start = s;
        return s.speed_kmh >= 50.0 || s.position.z > kRoadEndZ;
    });
    ASSERT_GE(start.speed_kmh, 50.0) << "the train reached 50 km/h on the road";
    r.run("drive 0 0 1\n");
    Sample stop{};
    const int stop_frames = frames_until(r, 20.0, [&](const Sample& s) {
        stop = s;
        return std::abs(s.speed_kmh) < 0.5;
    });
    const double metres = glm::length(stop.position - start.position);
    EXPECT_GE(metres, 15.0);
    EXPECT_LE(metres, 30.0);
    EXPECT_LT(std::abs(stop.position.x), 2.0) << "it stopped straight, on the road";
    EXPECT_LT(stop.position.z, kRoadEndZ);
    const json state = r.run("state\n").at(0);
    EXPECT_EQ(state["truck"]["trailers"], 2) << "both trailers stayed hitched";
    EXPECT_LT(state["truck"]["hitch_gap_m"].get<double>(), 0.05);
    RecordProperty("train_seconds_0_to_50_kmh", std::to_string(pull_frames / 60.0));
    RecordProperty("train_brake_start_z_m", std::to_string(start.position.z));
    RecordProperty("train_brake_start_kmh", std::to_string(start.speed_kmh));
    RecordProperty("train_stop_from_50_kmh_m", std::to_string(metres));
    RecordProperty("train_stop_seconds", std::to_string(stop_frames / 60.0));
    RecordProperty("train_mean_deceleration_ms2",
                   std::to_string(start.speed_kmh / 3.6 / (stop_frames / 60.0)));
}

// The climb is a solid embankment down to the ground: a rig that runs into its side from the
// grass stops at its wall on its own side, upright. (As a slab floating at cab height it let a
// truck drive under it, and a rig clipping its low edge at cab height could be wedged and
// tipped.)
TEST(ProvingGroundConsole, ARigRunningIntoTheClimbsSideStopsAtItsWallUpright) {
    for (const float z : {185.0f, 195.0f, 210.0f}) {
        for (const float side : {1.0f, -1.0f}) {
            ProvingGroundRun r;
            Scene& scene = *r.game->engine().active_scene();
            SceneObject& truck = *scene.find("Truck");
            truck.set_world_position({side * 30.0f, 0.05f, z});
            truck.set_world_rotation(glm::angleAxis(-side * 1.5707963f, glm::vec3(0, 1, 0)));
            r.run("frames 2\nhitch 0 1\ndrive 1 0 0\n");
            float lowest_up = 1.0f;
            for (int f = 0; f < 8 * 60; ++f) {
                r.console->execute("frames 1");
                for (const char* name : {"Truck", "Hitched0"}) {
                    const SceneObject& o = *scene.find(name);
                    lowest_up = std::min(lowest_up, (o.world_rotation() * glm::vec3(0, 1, 0)).y);
                }
            }
            const glm::vec3 end = truck.world_position();
            EXPECT_GT(side * end.x, 7.0f) << "z " << z << ": it stayed on its side of the wall";
            EXPECT_LT(end.y, 1.0f) << "z " << z << ": on the grass, not on or under the climb";
            EXPECT_GT(lowest_up, 0.9f) << "z " << z << ", side " << side;
        }
    }
}

}  // namespace
}  // namespace hr::test
