// Trailers behind the truck on real physics: hook-up, also after a drive on every heading, the road
// train on a climb and through a slalom, each kind of trailer, the hitch-angle limit, waiting
// trailers on their legs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics.hpp"
#include "vehicle/drive_world.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"

namespace hr::test {
namespace {

// The height of the body's own up axis, which is the cosine of its lean: 1 when upright, 0.97 at
// about 14 degrees, 0 on its side.
float up_y(const SceneObject& o) {
    return (o.world_rotation() * glm::vec3(0, 1, 0)).y;
}

// Zero faces +Z and positive angles turn toward +X, from -180 to 180 degrees.
float heading_deg(const SceneObject& o) {
    const glm::vec3 f = o.world_rotation() * glm::vec3(0, 0, 1);
    return std::atan2(f.x, f.z) * 57.29578f;
}

// Speed held near `kmh` by the pedals, steering toward `aim` in the ground plane.
DriveInput follow(const Truck& truck, const SceneObject& body, glm::vec3 aim, float kmh) {
    DriveInput in;
    const float v = truck.speed_kmh();
    // Full gas from 4 km/h below the target, fading to none at it. The brake comes in only more
    // than 3 km/h above, so the two never work together and the truck coasts in between.
    in.throttle = std::clamp((kmh - v) * 0.25f, 0.0f, 1.0f);
    in.brake = v > kmh + 3.0f ? 0.4f : 0.0f;
    const glm::vec3 fwd = body.world_rotation() * glm::vec3(0, 0, 1);
    const glm::vec3 to = aim - body.world_position();
    // Facing +Z, right is toward -X. An aim 3 m to that side and 40 m ahead gives 0 - (-0.075) =
    // 0.075, which steers right by about 0.19.
    const float err = std::atan2(fwd.x, fwd.z) - std::atan2(to.x, to.z);  // >0: aim is to the right
    // The remainder wraps the error to half a turn either way. Without it, facing 179 degrees with
    // the aim at -179 would read as 358 degrees and steer the long way round instead of 2 degrees.
    // Full lock is reached at 0.4 rad, about 23 degrees.
    in.steering = std::clamp(std::remainder(err, 6.2831853f) * 2.5f, -1.0f, 1.0f);
    return in;
}

TEST(RoadTrain, ClimbsATenPercentSlopeWithTwoTrailersAndHoldsOnIt) {
    const float grade = 0.1f, z0 = 40.0f, pitch = -std::atan(grade) * 57.29578f;
    // At z = 40 the slope is 4 m high, and the truck starts 5 cm above it with its nose pitched up
    // to match. The hidden trailers keep the default height; hooking up places them behind their
    // leaders.
    DriveWorld w{flat_ground() + ", " + ramp_json(grade) + ", " +
                 truck_json(0, z0 * grade + 0.05f, z0, pitch) + ", " +
                 trailer_json("First", 0, "Truck", z0 - 11.0f, true) + ", " +
                 trailer_json("Second", 1, "First", z0 - 24.0f, true)};
    w.frames(1);
    // Shown from front to back, because Second names First as its leader.
    w.object("First").show();
    w.object("Second").show();
    auto& truck = w.component<Truck>("Truck");
    auto& first = w.component<Trailer>("First");
    auto& second = w.component<Trailer>("Second");
    ASSERT_TRUE(first.hitched());
    ASSERT_TRUE(second.hitched());
    ASSERT_EQ(truck.train().size(), 2u);

    w.seconds(1.5);  // no pedal on a 10% slope: the parking hold keeps the train there
    // Taken only after 1.5 s, so the settling onto the wheels is not mistaken for rolling back.
    const glm::vec3 held = w.object("Truck").world_position();
    w.seconds(1.0);
    EXPECT_LT(glm::length(w.object("Truck").world_position() - held), 0.1f);

    w.input.keys = {.throttle = 1.0f};
    float worst_gap = 0.0f;
    for (int f = 0; f < 12 * 60; ++f) {
        w.frames(1);
        // Checked on each frame, since a hitch that opened for a moment and closed again would not
        // show at the end.
        worst_gap = std::max({worst_gap, first.hitch_error_m(), second.hitch_error_m()});
    }
    const glm::vec3 end = w.object("Truck").world_position();
    EXPECT_GT(end.y - held.y, 3.0f) << "it climbed at least 30 m along the slope";
    EXPECT_GT(truck.speed_kmh(), 8.0f) << "and is still going up";
    // On a 10% slope 2.6 m of height is 26 m of length, roughly how far the last trailer stands
    // behind the truck. It must therefore have risen about 2 m from where it began.
    EXPECT_GT(w.object("Second").world_position().y, held.y - 2.6f + 2.0f)
        << "the last trailer came up too";
    EXPECT_TRUE(first.hitched() && second.hitched());
    EXPECT_LT(worst_gap, 0.05f);
    // These values go into the test report for comparing runs; they do not decide the result.
    RecordProperty("climb_12s_m", std::to_string(end.y - held.y));
    RecordProperty("speed_after_12s_kmh", std::to_string(truck.speed_kmh()));
    RecordProperty("worst_hitch_gap_m", std::to_string(worst_gap));
}

TEST(RoadTrain, DrivenThroughASlalomAtThirtyStaysHitchedAndUpright) {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " +
                 trailer_json("First", 3, "Truck", -11.0f, true) + ", " +
                 trailer_json("Second", 5, "First", -24.0f, true)};
    w.frames(1);
    w.object("First").show();
    w.object("Second").show();
    auto& truck = w.component<Truck>("Truck");
    auto& first = w.component<Trailer>("First");
    auto& second = w.component<Trailer>("Second");
    SceneObject& body = w.object("Truck");

    // Up to speed on the straight, then six gates 40 m apart, 3 m either side of the line.
    std::vector<glm::vec3> gates;
    // The gates run from z = 120 to z = 320, at x = 3, -3, 3 and so on.
    for (int i = 0; i < 6; ++i)
        gates.emplace_back(i % 2 ? -3.0f : 3.0f, 0.0f, 120.0f + 40.0f * static_cast<float>(i));
    std::size_t next = 0;
    float worst_gap = 0.0f, lowest_up = 1.0f, fastest = 0.0f, widest = 0.0f;
    // Starts huge, so a gate that was never approached cannot pass for a hit.
    std::vector<float> miss(gates.size(), 1e9f);
    // Sixty simulated seconds at most, so a truck that gets stuck fails the check on the gate
    // count instead of looping for ever.
    for (int f = 0; f < 60 * 60 && next < gates.size(); ++f) {
        const glm::vec3 aim = body.world_position().z < 100.0f ? glm::vec3(0, 0, 120) : gates[next];
        w.input.keys = follow(truck, body, aim, 30.0f);
        w.frames(1);
        const glm::vec3 p = body.world_position();
        if (p.z > 100.0f) {
            fastest = std::max(fastest, truck.speed_kmh());
            widest = std::max(widest, std::abs(p.x));
        }
        if (next < gates.size()) {
            // The sideways distance plus whatever is still to go: 10 m short and 1 m aside counts
            // 11. Once level with the gate only the sideways part is left, so the smallest value
            // is in effect the miss at the crossing. It has to be taken before `next` moves on.
            miss[next] = std::min(
                miss[next], std::abs(p.x - gates[next].x) + std::max(gates[next].z - p.z, 0.0f));
            if (p.z >= gates[next].z) ++next;
        }
        worst_gap = std::max({worst_gap, first.hitch_error_m(), second.hitch_error_m()});
        lowest_up =
            std::min({lowest_up, up_y(body), up_y(w.object("First")), up_y(w.object("Second"))});
    }
    ASSERT_EQ(next, gates.size()) << "it got through the whole slalom";
    for (std::size_t i = 0; i < gates.size(); ++i)
        EXPECT_LT(miss[i], 2.0f) << "gate " << i;
    // Guards the test itself: a truck that merely drove straight on would put no sideways load on
    // the hitches.
    EXPECT_GT(widest, 2.0f) << "it did weave";
    EXPECT_GT(fastest, 27.0f);
    EXPECT_LT(fastest, 36.0f);
    EXPECT_TRUE(first.hitched() && second.hitched());
    EXPECT_LT(worst_gap, 0.05f) << "the hitches held";
    EXPECT_GT(lowest_up, 0.97f) << "nothing rolled more than 14 degrees";
    RecordProperty("worst_hitch_gap_m", std::to_string(worst_gap));
    RecordProperty("lowest_up_y", std::to_string(lowest_up));
    RecordProperty("fastest_kmh", std::to_string(fastest));
}

TEST(Hitch, AShownTrailerStandsExactlyBehindTheTruckWithoutAYank) {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " +
                 trailer_json("Hitched", 2, "Truck", -14.0f, true, 0.6f)};
    w.seconds(1.0);
    w.object("Hitched").show();  // the scene put it 3 m too far back and half a metre up
    auto& t = w.component<Trailer>("Hitched");
    ASSERT_TRUE(t.hitched());
    // No frame has run since show(), so the trailer must be moved into place by the hook-up itself
    // and not pulled there by the physics.
    EXPECT_LT(t.hitch_error_m(), 0.01f);
    float worst_gap = 0.0f, fastest = 0.0f;
    for (int f = 0; f < 90; ++f) {
        w.frames(1);
        worst_gap = std::max(worst_gap, t.hitch_error_m());
        // The size of the speed, because a jerk could throw the truck forward or back.
        fastest = std::max(fastest, std::abs(w.component<Truck>("Truck").speed_kmh()));
    }
    EXPECT_LT(worst_gap, 0.02f);
    EXPECT_LT(fastest, 1.0f) << "closing the hitch did not jerk the truck";
    EXPECT_NEAR(t.hitch_angle_deg(), 0.0f, 0.5f);
    w.object("Hitched").hide();
    // Hiding unhitches at once as well, again with no frame in between.
    EXPECT_FALSE(t.hitched());
    EXPECT_TRUE(w.component<Truck>("Truck").train().empty());
}

// Hooked up where a drive ended, not where the scene put the truck: the hidden trailers still stand
// where the scene put them, facing the scene's way, while the truck faces anywhere and still rolls
// at walking pace (above the parking hold).
class HitchAfterADrive : public ::testing::TestWithParam<int> {};

TEST_P(HitchAfterADrive, OnEveryHeadingWhileRollingSlowlyNothingRolls) {
    const int trailers = GetParam();
    constexpr int kHeadings = 24;
    std::vector<bool> seen(kHeadings, false);  // 15-degree sectors the hook-ups happened in
    float lowest_up = 1.0f, worst_gap = 0.0f, worst_at_deg = 0.0f;
    for (int i = 0; i < kHeadings; ++i) {
        const float start_deg = 15.0f * static_cast<float>(i);
        // Each heading gets its own world, and the offset of 3 pairs different kinds of trailer as
        // the headings go round.
        DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " +
                     trailer_json("First", i % kTrailerKinds, "Truck", -11.0f, true) + ", " +
                     trailer_json("Second", (i + 3) % kTrailerKinds, "First", -24.0f, true)};
        SceneObject& body = w.object("Truck");
        // Only the truck is turned. The trailers still face +Z, so over the 24 starts they have to
        // be swung round by any amount up to a half turn.
        body.set_world_rotation(glm::angleAxis(start_deg / 57.29578f, glm::vec3(0, 1, 0)));
        auto& truck = w.component<Truck>("Truck");

        // Away on a curve, then down to a crawl: 1.5 s of gas turning right, brake below 5 km/h.
        w.input.keys = {.throttle = 1.0f, .steering = 0.5f};
        w.seconds(1.5);
        w.input.keys = {.brake = 0.5f};
        // Ends at 5 km/h or after three seconds of braking, whichever comes first; the assertions
        // below then make sure the truck really is at a crawl.
        for (int f = 0; f < 3 * 60 && truck.speed_kmh() > 5.0f; ++f)
            w.frames(1);
        w.input.keys = {};
        w.frames(6);
        const float hitch_kmh = truck.speed_kmh();
        ASSERT_GT(hitch_kmh, 2.5f) << "still rolling, not in the parking hold";
        ASSERT_LT(hitch_kmh, 6.0f);
        const float at_deg = heading_deg(body);
        // Shifts -180..180 to 0..360 and cuts it into 24 sectors: a heading of 47 gives 227 / 15,
        // sector 15. Exactly 180 would give 24, which the modulo brings back to 0.
        seen[static_cast<std::size_t>(std::floor((at_deg + 180.0f) / 15.0f)) % kHeadings] = true;

        w.object("First").show();
        if (trailers == 2) w.object("Second").show();
        auto& first = w.component<Trailer>("First");
        auto& second = w.component<Trailer>("Second");
        ASSERT_TRUE(first.hitched());
        ASSERT_EQ(second.hitched(), trailers == 2);
        // Only what is shown gets measured for lean; with one trailer the second stays hidden and
        // must stay unhitched.
        std::vector<SceneObject*> rig = {&body, &w.object("First")};
        if (trailers == 2) rig.push_back(&w.object("Second"));
        for (int f = 0; f < 3 * 60; ++f) {  // rolling out with no pedal, hold included
            w.frames(1);
            for (const SceneObject* o : rig) {
                if (up_y(*o) < lowest_up) {
                    lowest_up = up_y(*o);
                    worst_at_deg = at_deg;
                }
            }
            worst_gap = std::max({worst_gap, first.hitch_error_m(), second.hitch_error_m()});
        }
        EXPECT_TRUE(first.hitched());
        EXPECT_EQ(second.hitched(), trailers == 2);
        EXPECT_EQ(truck.train().size(), static_cast<std::size_t>(trailers));
    }
    // The curve before the hook-up turns the truck away from its starting angle, so coverage is
    // checked on the headings actually reached.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kHeadings)
        << "the hook-ups covered every 15-degree sector";
    // 0.9 allows a lean of about 26 degrees, more than the slalom's limit.
    EXPECT_GT(lowest_up, 0.9f) << "worst when hooked up facing " << worst_at_deg << " degrees";
    EXPECT_LT(worst_gap, 0.05f);
    RecordProperty("lowest_up_y", std::to_string(lowest_up));
    RecordProperty("worst_hitch_gap_m", std::to_string(worst_gap));
}

INSTANTIATE_TEST_SUITE_P(OneAndTwo, HitchAfterADrive, ::testing::Values(1, 2));

TEST(Hitch, ReversingWithFullLockStopsAtTheHitchAngleLimit) {
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " +
                 trailer_json("Hitched", 0, "Truck", -11.0f, true)};
    w.frames(1);
    w.object("Hitched").show();
    auto& t = w.component<Trailer>("Hitched");
    w.input.keys = {.brake = 1.0f, .steering = 1.0f};  // the brake held engages reverse
    float widest = 0.0f;
    for (int f = 0; f < 14 * 60; ++f) {
        w.frames(1);
        // The size of the angle, so folding to either side counts.
        widest = std::max(widest, std::abs(t.hitch_angle_deg()));
    }
    EXPECT_GT(widest, 30.0f) << "it did jackknife";
    // The 4 degrees leave room for the joint to give a little when the truck pushes against its
    // stop.
    EXPECT_LT(widest, t.tuning().hitch_yaw_limit_deg + 4.0f) << "but only as far as the limit";
    EXPECT_TRUE(t.hitched());
}

class EachKind : public ::testing::TestWithParam<int> {};

TEST_P(EachKind, WaitsLevelOnItsLegsAndTurnsHitchedWithoutRolling) {
    const int kind = GetParam();
    DriveWorld w{flat_ground() + ", " + truck_json(0, 0.05f, 0) + ", " +
                 trailer_json("Hitched", kind, "Truck", -11.0f, true) + ", " +
                 trailer_json("Waiting", kind, "", 0.0f, false, 0.1f)};
    // trailer_json() places trailers at x = 0 only, so this one is moved 20 m aside to be out of
    // the way of the moving pair.
    w.object("Waiting").set_world_position({20.0f, 0.1f, 0.0f});
    w.frames(1);
    w.object("Hitched").show();
    const glm::vec3 parked = w.object("Waiting").world_position();
    auto& truck = w.component<Truck>("Truck");
    SceneObject& body = w.object("Truck");
    float lowest_up = 1.0f, worst_gap = 0.0f;
    for (int f = 0; f < 8 * 60; ++f) {
        // Up to 25 km/h, then a hard right turn.
        const bool turning = f > 4 * 60;
        // Full gas until a little over 3 km/h below 25, then fading to none; nothing brakes, so
        // the turn is entered at whatever speed was reached.
        w.input.keys = {.throttle = std::clamp((25.0f - truck.speed_kmh()) * 0.3f, 0.0f, 1.0f),
                        .steering = turning ? 0.7f : 0.0f};
        w.frames(1);
        lowest_up = std::min(lowest_up, up_y(w.object("Hitched")));
        worst_gap = std::max(worst_gap, w.component<Trailer>("Hitched").hitch_error_m());
    }
    const glm::vec3 fwd = body.world_rotation() * glm::vec3(0, 0, 1);
    // Right is toward -X, so a clear right turn leaves the forward axis pointing well to that
    // side, by at least 17 degrees.
    EXPECT_LT(fwd.x, -0.3f) << "it did turn";
    EXPECT_GT(lowest_up, 0.97f) << trailer_kind_name(kind);
    EXPECT_LT(worst_gap, 0.05f);

    SceneObject& waiting = w.object("Waiting");
    const glm::vec3 waiting_fwd = waiting.world_rotation() * glm::vec3(0, 0, 1);
    // The forward axis's height is the sine of the pitch; 0.03 is less than 2 degrees.
    EXPECT_LT(std::abs(waiting_fwd.y), 0.03f) << "level on its legs, nose not dropped";
    EXPECT_LT(glm::length(waiting.world_position() - parked), 0.3f) << "and parked";

    // Parked and still, it sleeps (no rays cast); a push wakes it and it settles level again.
    auto& rest = w.component<Trailer>("Waiting");
    EXPECT_TRUE(rest.rig()->asleep());
    // An upward push of 9000 in all. One frame later the rig must be awake, or it would not be
    // holding the trailer up as it comes down again.
    w.component<RigidBody>("Waiting").add_impulse({0.0f, 6000.0f * 1.5f, 0.0f});
    w.frames(1);
    EXPECT_FALSE(rest.rig()->asleep());
    w.seconds(4.0);
    EXPECT_LT(std::abs((waiting.world_rotation() * glm::vec3(0, 0, 1)).y), 0.03f);
    EXPECT_LT(glm::length(waiting.world_position() - parked), 0.3f);
}

// Range leaves out its end, so the kinds run from 0 to kTrailerKinds - 1, and a newly added kind
// is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Trailers, EachKind, ::testing::Range(0, kTrailerKinds));

}  // namespace
}  // namespace hr::test
