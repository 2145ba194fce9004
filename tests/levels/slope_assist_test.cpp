// The slope assist on the game's truck on real physics: the slope cases at and around the dead
// band's bounds, the drag blend and its clamped factors, the push in world directions, and the
// debug line written every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "level_world.hpp"

namespace hr::test {
namespace {

// The truck on flat ground, turned by `yaw_deg`, with the assist's probes either standalone
// objects (moved by the tests) or fixed to the truck at the heights given.
std::string slope_scene(float yaw_deg, bool probes_on_truck, float nose_y = 1.0f,
                        float tail_y = 1.0f) {
    const std::string probes = probes_on_truck
                                   ? R"(, "children": [{"name": "First", "position": [0, )" +
                                         std::to_string(nose_y) +
                                         R"(, 4]}, {"name": "Second", "position": [0, )" +
                                         std::to_string(tail_y) + R"(, -4]}])"
                                   : "";
    return R"({"objects": [
    {"name": "Ground", "components": [{"type": "Terrain", "fields":
        {"size": 400, "resolution": 9, "max_height": 0, "roads": []}}]},
    {"name": "Marks", "children": [{"name": "FreeFirst", "position": [0, 2, 0]},
                                   {"name": "FreeSecond", "position": [0, 1.5, 0]}]},
    {"name": "Truck", "prefab": "truck", "position": [0, 0.05, 0],
     "rotation": [0, )" +
           std::to_string(yaw_deg) +
           R"(, 0], "set": {"Truck.build_model": false},
     "components": [{"type": "TruckController", "fields": {
        "FirstSlopCheckPoint": ")" +
           (probes_on_truck ? "First" : "FreeFirst") + R"(", "SecondSlopCheckPoint": ")" +
           (probes_on_truck ? "Second" : "FreeSecond") + R"("}}])" + probes + "}]}";
}

struct SlopeWorld {
    LevelWorld w;
    TruckController& assist;
    RigidBody& body;
    explicit SlopeWorld(const std::string& scene)
        : w(LevelWorld::Setup{{}, {}, 7, scene}),
          assist(w.assist()),
          body(w.component<RigidBody>("Truck")) {
        w.frames(30);  // started and settled on its wheels
        w.log.drain();
    }
    // One slope step from drags (0.6, 0.4): what it changed, and the line it logged.
    struct Step {
        float drag, angular_drag;
        glm::vec3 delta_v;  ///< m/s, the push's change of the body's velocity
        std::string line;
    };
    Step step() {
        body.set_drag(0.6f, 0.4f);
        const glm::vec3 v0 = body.velocity();
        assist.update();
        const auto lines = w.log.drain();
        return {body.drag, body.angular_drag, body.velocity() - v0,
                lines.empty() ? "" : lines.back().text};
    }
    void set_probes(float first_y, float second_y) {
        w.object("FreeFirst").set_local_position({0, first_y, 0});
        w.object("FreeSecond").set_local_position({0, second_y, 0});
    }
};

TEST(SlopeAssist, TheProbesHeightDifferenceChoosesTheCaseWithTheBoundsOnTheSlopes) {
    struct Case {
        float first_y, second_y;
        const char* line;
        float drag_target, angular_target;
        glm::vec3 push;  // N*s, world
    };
    const Case cases[] = {
        {2.0f, 1.5f, "Slop Up", 0.0f, 0.0f, {0, 0, 1.5f}},       // exactly 0.5
        {1.5f, 2.0f, "Slop down", 1.0f, 1.0f, {0, -1.5f, 0}},    // exactly -0.5
        {1.99f, 1.5f, "Straight Road", 0.1f, 0.05f, {0, 0, 0}},  // 0.49
        {1.5f, 1.99f, "Straight Road", 0.1f, 0.05f, {0, 0, 0}},  // -0.49
        {1.5f, 1.5f, "Straight Road", 0.1f, 0.05f, {0, 0, 0}},
        {4.0f, 1.0f, "Slop Up", 0.0f, 0.0f, {0, 0, 1.5f}},
        {1.0f, 4.0f, "Slop down", 1.0f, 1.0f, {0, -1.5f, 0}},
    };
    SlopeWorld s(slope_scene(0.0f, false));
    s.assist.dragLerpSpeed = 0.25f;
    s.assist.angularDragLerpSpeed = 0.5f;
    const float mass = s.body.mass;
    ASSERT_GT(mass, 1000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first_y) + " over " + std::to_string(c.second_y));
        s.set_probes(c.first_y, c.second_y);
        const SlopeWorld::Step r = s.step();
        EXPECT_FLOAT_EQ(s.assist.CheckNumber, c.first_y - c.second_y);
        EXPECT_EQ(r.line, c.line);
        EXPECT_NEAR(r.drag, 0.6f + (c.drag_target - 0.6f) * 0.25f, 1e-6f);
        EXPECT_NEAR(r.angular_drag, 0.4f + (c.angular_target - 0.4f) * 0.5f, 1e-6f);
        const glm::vec3 expected_dv = c.push / mass;
        EXPECT_LT(glm::length(r.delta_v - expected_dv), 1e-3f * 1.5f / mass)
            << r.delta_v.x << " " << r.delta_v.y << " " << r.delta_v.z;
    }
}

TEST(SlopeAssist, BlendFactorsAreClampedToZeroAndOne) {
    struct Case {
        float factor, used;
    };
    const Case cases[] = {{0.0f, 0.0f}, {-0.5f, 0.0f},  {1.0f, 1.0f},
                          {3.0f, 1.0f}, {0.25f, 0.25f}, {0.001f, 0.001f}};
    SlopeWorld s(slope_scene(0.0f, false));
    s.set_probes(1.0f, 1.0f);  // level road: targets 0.1 and 0.05
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        s.assist.dragLerpSpeed = c.factor;
        s.assist.angularDragLerpSpeed = c.factor;
        const SlopeWorld::Step r = s.step();
        EXPECT_NEAR(r.drag, 0.6f + (0.1f - 0.6f) * c.used, 1e-6f);
        EXPECT_NEAR(r.angular_drag, 0.4f + (0.05f - 0.4f) * c.used, 1e-6f);
    }
    // Blended frame after frame by the engine: a factor of 0 or less never moves the drag.
    s.assist.dragLerpSpeed = -1.0f;
    s.assist.angularDragLerpSpeed = 0.5f;
    s.body.set_drag(0.6f, 0.4f);
    s.w.frames(10);
    EXPECT_EQ(s.body.drag, 0.6f);
    EXPECT_NEAR(s.body.angular_drag, 0.05f + 0.35f / 1024.0f, 1e-6f) << "halved ten times";
}

TEST(SlopeAssist, ATruckFacingBackwardsIsStillPushedAlongTheWorldsForwardAxis) {
    // Nose probe 0.6 m above the tail probe: a climb, whatever the truck's heading.
    SlopeWorld s(slope_scene(180.0f, true, 1.6f, 1.0f));
    const glm::vec3 heading = s.w.object("Truck").world_rotation() * glm::vec3(0, 0, 1);
    ASSERT_LT(heading.z, -0.99f) << "the truck faces world -Z";
    const SlopeWorld::Step r = s.step();
    EXPECT_EQ(r.line, "Slop Up");
    EXPECT_GT(s.assist.CheckNumber, 0.5f) << "0.6 m, less the truck's sway on its springs";
    const float expected = 1.5f / s.body.mass;
    EXPECT_NEAR(r.delta_v.z, expected, 1e-3f * expected) << "along +Z, against its heading";
    EXPECT_NEAR(r.delta_v.x, 0.0f, 1e-3f * expected);
    EXPECT_NEAR(r.delta_v.y, 0.0f, 1e-3f * expected);
}

TEST(SlopeAssist, EveryFrameWritesItsCaseToTheDebugLogWhichStaysBounded) {
    SlopeWorld s(slope_scene(0.0f, false));
    s.set_probes(1.0f, 1.0f);
    s.w.frames(5);
    s.set_probes(2.0f, 1.0f);
    s.w.frames(3);
    std::vector<std::string> lines;
    for (const Log::Line& l : s.w.log.drain()) {
        EXPECT_EQ(l.level, Log::Level::Debug);
        lines.push_back(l.text);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Straight Road", "Straight Road", "Straight Road",
                                               "Straight Road", "Straight Road", "Slop Up",
                                               "Slop Up", "Slop Up"}));
    // Left running with nobody draining the log (a windowed game has no QA console): the log
    // keeps its newest lines up to its bound.
    s.w.frames(static_cast<int>(Log::kMaxKeptLines) + 100);
    const std::vector<Log::Line> kept = s.w.log.peek();
    ASSERT_EQ(kept.size(), Log::kMaxKeptLines);
    EXPECT_EQ(kept.back().text, "Slop Up");
}

TEST(SlopeAssist, BelongsBesideARigidBody) {
    const std::string scene = R"({"objects": [{"name": "A"}, {"name": "B"},
        {"name": "Bare", "components": [{"type": "TruckController", "fields":
            {"FirstSlopCheckPoint": "A", "SecondSlopCheckPoint": "B"}}]}]})";
    try {
        LevelWorld w(LevelWorld::Setup{{}, {}, 7, scene});
        ADD_FAILURE() << "the scene loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("RigidBody"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Bare"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace hr::test
