/*
 * Turns the height difference between two probe points into one of three slope cases, then picks a
 * drag target and, on a slope, an impulse for the rigid body. Loading checks that the body exists,
 * start looks it up into `rb`, and update uses `rb` directly, so start has to run before the first
 * update. The drag carries over from frame to frame on the body itself, while the slope case is
 * worked out afresh each time.
 */
#include "levels/truck_controller.hpp"

#include <algorithm>

#include "engine/context.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/scene_object.hpp"

namespace hr {

namespace {
// A factor of 0 keeps `from` and 1 lands on `to`; going from 0 towards 0.1 with a factor of 0.001,
// one call gives 0.0001.
float blend(float from, float to, float factor) {
    return from + (to - from) * std::clamp(factor, 0.0f, 1.0f);
}
}  // namespace

void TruckController::reflect(Reflect<TruckController>& r) {
    r.field("FirstSlopCheckPoint", &TruckController::FirstSlopCheckPoint)
        .field("SecondSlopCheckPoint", &TruckController::SecondSlopCheckPoint)
        .field("acceleration", &TruckController::acceleration, {0, 1000, "N*s"})
        .field("brakeForce", &TruckController::brakeForce, {0, 100, "1/s"})
        .field("torque", &TruckController::torque, {0, 100000, "N*m"})
        .field("CheckNumber", &TruckController::CheckNumber, {-1000, 1000, "m"})
        .field("rb", &TruckController::rb)
        .optional()
        .field("forwardDirection", &TruckController::forwardDirection, kDirectionRange)
        .field("downwardDirection", &TruckController::downwardDirection, kDirectionRange)
        .field("upwardDirection", &TruckController::upwardDirection, kDirectionRange)
        .field("dragLerpSpeed", &TruckController::dragLerpSpeed, {0, 1})
        .field("angularDragLerpSpeed", &TruckController::angularDragLerpSpeed, {0, 1});
}

void TruckController::loaded() {
    if (!object().get_component<RigidBody>()) {
        throw FieldError("TruckController needs a RigidBody on its own object (the truck)");
    }
}

void TruckController::start() {
    rb = object().get_component<RigidBody>();
}

// With the 0.5 m band, 0.5 gives Up, -0.5 gives Down and 0.49 gives Level.
TruckController::Slope TruckController::slope_of(float check_number) {
    if (check_number >= kSlopeBand_m) return Slope::Up;
    if (check_number <= -kSlopeBand_m) return Slope::Down;
    return Slope::Level;
}

std::string_view TruckController::slope_text(Slope s) {
    switch (s) {
        case Slope::Up:
            return "Slop Up";
        case Slope::Down:
            return "Slop down";
        case Slope::Level:
            break;
    }
    return "Straight Road";
}

void TruckController::update() {
    CheckNumber =
        FirstSlopCheckPoint->world_position().y - SecondSlopCheckPoint->world_position().y;
    const Slope slope = slope_of(CheckNumber);
    // Every frame, as the game has always logged it; the log keeps a bounded number of lines
    // (Log::kMaxKeptLines), so an idle truck cannot grow it without end.
    ctx().log.debug(slope_text(slope));

    float drag_target = kLevelDrag, angular_target = kLevelAngularDrag;
    if (slope == Slope::Up) {
        drag_target = angular_target = 0.0f;
    } else if (slope == Slope::Down) {
        drag_target = angular_target = brakeForce;
    }
    // Each blend starts from the body's current value, so a frame closes a fixed share of the gap
    // that is left.
    rb->set_drag(blend(rb->drag, drag_target, dragLerpSpeed),
                 blend(rb->angular_drag, angular_target, angularDragLerpSpeed));

    // With the default fields the push is (0, 0, 1.5) uphill and (0, -1.5, 0) downhill; level road
    // gets none.
    if (slope == Slope::Up) rb->add_impulse(acceleration * forwardDirection);
    if (slope == Slope::Down) rb->add_impulse(acceleration * downwardDirection);
}

}  // namespace hr
