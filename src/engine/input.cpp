/*
 * Merges the scripted, touch and key sources into the frame's one drive_, each value clamped on
 * the way.
 */
#include "engine/input.hpp"

#include <algorithm>

namespace hr {

DriveInput combine_drive(const DriveInput& keys, const SourcedDrive& touch) {
    DriveInput d;
    d.throttle = std::clamp(keys.throttle, 0.0f, 1.0f);
    // The stronger brake wins: brake 0.2 with throttle -0.7 gives throttle 0 and brake 0.7.
    d.brake = std::max(std::clamp(keys.brake, 0.0f, 1.0f), std::clamp(-keys.throttle, 0.0f, 1.0f));
    d.steering = std::clamp(keys.steering, -1.0f, 1.0f);
    if (touch.pedals) {
        d.throttle = std::clamp(touch.value.throttle, 0.0f, 1.0f);
        d.brake = std::clamp(touch.value.brake, 0.0f, 1.0f);
    }
    if (touch.steering) d.steering = std::clamp(touch.value.steering, -1.0f, 1.0f);
    return d;
}

void Input::resolve_drive() {
    // The empty second argument leaves both touch flags false.
    if (scripted) {
        drive_ = combine_drive(*scripted, {});
        return;
    }
    drive_ = combine_drive(keys, touch ? touch->drive_input() : SourcedDrive{});
}

}  // namespace hr
