// The truck on real physics: driving, braking, reverse, the engine switch, the kinematic switch.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/mesh.hpp"
#include "engine/physics.hpp"
#include "vehicle/drive_world.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

// Each test gets its own freshly loaded world holding flat ground and one truck. The world must
// stay declared first: members initialise in declaration order, and both references point into it.
struct FlatTruck : ::testing::Test {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0)};
    Truck& truck = w.component<Truck>("Truck");
    SceneObject& body = w.object("Truck");

    // Drives with `in` until `done` holds or `limit_s` passes; the seconds it took.
    template <class F>
    double drive_until(DriveInput in, double limit_s, F done) {
        // The keys stay pressed after the return, so the next frames run with them until a test
        // assigns new ones.
        w.input.keys = in;
        // Sixty frames count as one second, so a 40 s limit allows 2400 frames. The condition is
        // checked after each frame, never before the first.
        for (int f = 0; f < static_cast<int>(limit_s * 60); ++f) {
            w.frames(1);
            if (done()) return (f + 1) / 60.0;
        }
        // Running out of time looks the same as succeeding on the last frame, so a caller that
        // must know checks the condition again.
        return limit_s;
    }
};

TEST_F(FlatTruck, ReachesFortyKmhAndBrakesToAStopWithinASensibleDistance) {
    w.seconds(0.5);  // settle on the springs
    const double t40 =
        drive_until({.throttle = 1.0f}, 40.0, [&] { return truck.speed_kmh() >= 40.0f; });
    EXPECT_GE(truck.speed_kmh(), 40.0f);
    EXPECT_LT(t40, 30.0) << "a laden tractor reaches 40 km/h in well under half a minute";
    EXPECT_GT(t40, 2.5) << "and is no sports car";
    EXPECT_GT(truck.gear(), 1) << "the gearbox shifted up on the way";
    EXPECT_LT(std::abs(body.world_position().x), 1.0f) << "it drove straight";

    const glm::vec3 at_brake = body.world_position();
    // Ending below 0.5 km/h matters: a brake held at a standstill engages reverse, which would
    // spoil the measured distance.
    drive_until({.brake = 1.0f}, 10.0, [&] { return std::abs(truck.speed_kmh()) < 0.5f; });
    const float stop_m = glm::length(body.world_position() - at_brake);
    // 11.1 m/s at 3 to 9 m/s^2: between about 7 and 21 m; not a wall, not ice.
    EXPECT_GT(stop_m, 6.0f);
    // The range comes from v²/(2a): 40 km/h is 11.1 m/s, giving 123/18 = 6.8 m at 9 m/s² and 123/6
    // = 20.5 m at 3 m/s². The limits leave some slack on both sides.
    EXPECT_LT(stop_m, 25.0f);
    // w is the cosine of half the rotation angle, so w² above 0.99 allows about 11 degrees in
    // total, about any axis. Squaring it makes q and -q, the same rotation, count alike.
    EXPECT_GT(body.world_rotation().w * body.world_rotation().w, 0.99f) << "no nose-over";
    RecordProperty("seconds_to_40_kmh", std::to_string(t40));
    RecordProperty("stop_from_40_kmh_m", std::to_string(stop_m));
}

TEST_F(FlatTruck, ParkingHoldKeepsItStillAndHeldBrakeEngagesReverseThenGasGoesForward) {
    w.seconds(0.5);
    const glm::vec3 parked = body.world_position();
    w.seconds(2.0);  // no input at all: held, no creep
    EXPECT_LT(glm::length(body.world_position() - parked), 0.03f);
    EXPECT_TRUE(truck.parking_hold());

    w.input.keys = {.brake = 1.0f};  // brake held at a standstill
    w.seconds(3.0);
    EXPECT_EQ(truck.gear(), -1);
    EXPECT_LT(body.world_position().z, parked.z - 1.0f) << "the brake pedal now backs it up";
    EXPECT_LT(truck.speed_kmh(), 0.0f);
    // The 1 km/h margin tolerates a small overshoot of the tuned reverse limit.
    EXPECT_GE(truck.speed_kmh(), -truck.tuning().speed.max_reverse_kmh - 1.0f);

    w.input.keys = {.throttle = 1.0f};  // gas: brakes to a stop, then forward again
    w.seconds(4.0);
    EXPECT_GE(truck.gear(), 1);
    EXPECT_GT(truck.speed_kmh(), 2.0f);
}

TEST_F(FlatTruck, StoppedEngineDoesNotDriveAndStartedAgainItDoes) {
    w.seconds(0.5);
    truck.stop_engine();
    // The throttle stays held through the restart below, so the engine switch is the only thing
    // that changes between the two halves.
    w.input.keys = {.throttle = 1.0f};
    w.seconds(2.0);
    EXPECT_FALSE(truck.engine_running());
    EXPECT_LT(std::abs(truck.speed_kmh()), 0.5f);
    EXPECT_EQ(truck.engine_rpm(), 0.0f);
    truck.start_engine();
    w.seconds(2.0);
    EXPECT_GT(truck.speed_kmh(), 3.0f);
    EXPECT_GT(truck.engine_rpm(), 500.0f);
}

TEST_F(FlatTruck, SteeringTurnsTheWayAsked) {
    w.seconds(0.5);
    drive_until({.throttle = 1.0f}, 10.0, [&] { return truck.speed_kmh() >= 20.0f; });
    w.input.keys = {.throttle = 0.3f, .steering = 1.0f};  // right
    w.seconds(2.0);
    // Turns the truck's own forward axis into world space. An x of -0.2 is a heading about 11.5
    // degrees towards -X.
    const glm::vec3 fwd = body.world_rotation() * glm::vec3(0, 0, 1);
    // The truck's right is -X (+Z forward, +Y up).
    EXPECT_LT(fwd.x, -0.2f);
}

TEST_F(FlatTruck, KinematicTruckIgnoresImpulsesAndMovesAgainWhenReleased) {
    w.seconds(0.5);
    RigidBody& rb = w.component<RigidBody>("Truck");
    const glm::vec3 before = body.world_position();
    rb.set_kinematic(true);
    EXPECT_TRUE(truck.kinematic());
    for (int i = 0; i < 30; ++i) {
        rb.add_impulse({0.0f, 0.0f, 20000.0f});
        w.frames(1);
    }
    // Exact comparison is intended: even a tiny drift from the thirty impulses fails.
    EXPECT_EQ(body.world_position(), before) << "not a millimetre";
    rb.set_kinematic(false);
    w.frames(1);
    // Impulse is mass times speed change, so 21000 on 7000 kg gives 3 m/s. Unhindered that is 1.5
    // m in half a second; asking for 0.5 m leaves room for resistance.
    rb.add_impulse({0.0f, 0.0f, 7000.0f * 3.0f});  // 3 m/s
    w.seconds(0.5);
    EXPECT_GT(body.world_position().z, before.z + 0.5f);
}

// What a scene load makes of the settings a truck or trailer names.
std::string load_error(const std::string& objects) {
    // The world is built only to see whether loading throws, and is destroyed at once. An empty
    // result means that it loaded.
    try {
        DriveWorld w{objects};
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(TruckSettingsInAScene, AnUnknownTruckOrTrailerKindFailsTheLoadNamingWhere) {
    EXPECT_EQ(load_error(R"({"name": "Rig", "components": [{"type": "RigidBody"},
                  {"type": "Truck", "fields": {"settings": "truck9"}}]})"),
              "scene 'Drive', object 'Rig', component 'Truck': field 'settings': no truck "
              "'truck9' (trucks/truck9.json)");
    EXPECT_EQ(load_error(R"({"name": "Box", "components": [{"type": "RigidBody"},
                  {"type": "Trailer", "fields": {"kind": 6}}]})"),
              "scene 'Drive', object 'Box', component 'Trailer': field 'kind': 6 is outside 0 to "
              "5");
}

TEST(TruckSettingsInAScene, BodiesComeFromTheSettingsAndEachTruckWearsItsPaint) {
    // Blue and Own share the same settings, so only the cab_material field can explain a different
    // cab. Chrome is defined in the second argument, which adds to the scene beside its objects.
    DriveWorld w{R"({"name": "Red", "components": [{"type": "RigidBody"},
                     {"type": "Truck", "fields": {"settings": "truck0"}}]},
                 {"name": "Blue", "position": [10, 0, 0], "components": [{"type": "RigidBody"},
                     {"type": "Truck", "fields": {"settings": "truck1"}}]},
                 {"name": "Own", "position": [20, 0, 0], "components": [{"type": "RigidBody"},
                     {"type": "Truck", "fields": {"settings": "truck1",
                         "cab_material": "Chrome"}}]},
                 {"name": "Log", "position": [-10, 0.1, 0], "components": [{"type": "RigidBody"},
                     {"type": "Trailer", "fields": {"kind": 5}}]})",
                 R"("materials": {"Chrome": {"color": [0.9, 0.9, 0.9]}})"};
    // The scene file gives the bodies nothing: mass and box are the settings'.
    const TruckSettings& truck0 = *w.catalog.truck("truck0");
    const RigidBody& red = w.component<RigidBody>("Red");
    EXPECT_EQ(red.mass, truck0.chassis.mass_kg);
    EXPECT_EQ(red.size, truck0.chassis.collider_size_m);
    EXPECT_EQ(red.center_of_mass, truck0.chassis.center_of_mass_m);
    const RigidBody& log = w.component<RigidBody>("Log");
    // Kind 5 in the scene and "log" in the catalog must name the same trailer.
    EXPECT_EQ(log.mass, w.catalog.trailer("log")->mass_kg);
    EXPECT_EQ(log.size.z, 12.0f) << "as long as a log trailer";

    w.frames(1);  // models are built when the trucks start
    auto cab_of = [&](const std::string& truck) {
        return w.component<MeshRenderer>(truck + ".cab").material;
    };
    // These two are ASSERTs because the following lines dereference the pointers; an EXPECT would
    // carry on into a null.
    ASSERT_NE(cab_of("Red"), nullptr);
    ASSERT_NE(cab_of("Red")->main_texture, nullptr);
    EXPECT_EQ(cab_of("Red")->main_texture->recipe, truck0.cab_paint.recipe);
    EXPECT_EQ(cab_of("Blue")->main_texture->recipe, w.catalog.truck("truck1")->cab_paint.recipe);
    EXPECT_EQ(cab_of("Own")->name, "Chrome") << "a scene's own material wins";
    EXPECT_EQ(w.component<MeshRenderer>("Blue.body").material->color,
              w.catalog.truck("truck1")->body_paint.color)
        << "a plain colour paints without a texture";
}

TEST(TruckDeterminism, TheSameDriveTwiceEndsInTheSamePlace) {
    // Each run builds a new world, so no physics state carries over from the first to the second.
    auto run = [] {
        DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0)};
        w.input.keys = {.throttle = 1.0f, .steering = 0.4f};
        w.seconds(3.0);
        w.input.keys = {.brake = 0.6f, .steering = -0.5f};
        w.seconds(1.0);
        return w.object("Truck").world_position();
    };
    const glm::vec3 a = run(), b = run();
    // Compared bit for bit in effect, without tolerance, since any divergence would grow over a
    // longer drive.
    EXPECT_EQ(a, b);
    // Without this, two trucks that never moved would also pass as equal.
    EXPECT_GT(glm::length(a), 3.0f) << "it did drive";
}

}  // namespace
}  // namespace hr::test
