#pragma once

#include <glm/vec3.hpp>
#include <string_view>

#include "engine/component.hpp"

namespace hr {

class RigidBody;

// The truck's slope assist, beside the truck's RigidBody. Every frame it compares the heights of
// two probe points fixed to the truck (the first toward the front) and eases the body's drag
// toward the case's target: uphill no drag and a push along `forwardDirection`, downhill a
// braking drag and a push along `downwardDirection`, on level road small resting drags. The
// directions are world directions: the push ignores the truck's heading. The drag blend
// and the push are applied once per frame, so their effect per second grows with the frame rate.
class TruckController : public Component {
  public:
    SceneObject* FirstSlopCheckPoint = nullptr;   ///< front probe, fixed to the truck
    SceneObject* SecondSlopCheckPoint = nullptr;  ///< rear probe, fixed to the truck
    float acceleration = 1.5f;                    ///< push on a slope, N*s per frame (an impulse)
    float brakeForce = 1.0f;   ///< drag and angular-drag target on a descent, 1/s
    float torque = 5.0f;       ///< kept for the scene's data; nothing reads it
    float CheckNumber = 0.0f;  ///< first probe's height minus the second's this frame, m
    RigidBody* rb = nullptr;   ///< the body on this object, found at start
    glm::vec3 forwardDirection{0.0f, 0.0f, 1.0f};    ///< world direction of the uphill push
    glm::vec3 downwardDirection{0.0f, -1.0f, 0.0f};  ///< world direction of the downhill push
    glm::vec3 upwardDirection{0.0f, 1.0f, 0.0f};     ///< kept for the scene's data; unread
    float dragLerpSpeed = 0.001f;         ///< blend factor per frame, linear drag (clamped 0..1)
    float angularDragLerpSpeed = 0.001f;  ///< blend factor per frame, angular drag (0..1)

    enum class Slope { Up, Down, Level };
    // Height differences of at least this much (m), either way, are slopes; the bounds belong
    // to the slopes.
    static constexpr float kSlopeBand_m = 0.5f;
    static constexpr float kLevelDrag = 0.1f;          ///< 1/s
    static constexpr float kLevelAngularDrag = 0.05f;  ///< 1/s

    static void reflect(Reflect<TruckController>& r);
    void loaded() override;
    void start() override;
    void update() override;

    static Slope slope_of(float check_number);
    // The debug log's line for each case.
    static std::string_view slope_text(Slope s);
};

}  // namespace hr
