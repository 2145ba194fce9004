#pragma once

#include <vector>

#include "engine/component.hpp"
#include "levels/route_follower.hpp"

namespace hr {

class Truck;
class VehicleControls;

// The HUD's speedometer: the truck's speed and gear as text, each frame.
class Speedometer : public Component {
  public:
    Truck* truck = nullptr;
    Widget* speed_txt = nullptr;  ///< "42"
    Widget* gear_txt = nullptr;   ///< "D3", "R"

    static void reflect(Reflect<Speedometer>& r);
    void update() override;
};

// Guidance to the next goal: while the pick-up point is shown the goal is the pick-up, after
// the hook-up (which hides it) the destination. An arrow turns to point where to drive, along
// the level's route where there is one (the route a short way ahead of the truck, so it follows
// the roads' bends rather than pointing across fields), and a label gives what the goal is and
// how far along the way it lies.
class GoalGuide : public Component {
  public:
    SceneObject* truck = nullptr;
    SceneObject* pickup = nullptr;       ///< the pick-up point (hidden once hooked up)
    SceneObject* destination = nullptr;  ///< the destination area
    SceneObject* arrow = nullptr;        ///< an image widget that points up when the way is ahead
    Widget* goal_txt = nullptr;          ///< "PICK-UP 350 m"
    float ahead_m = 25.0f;               ///< how far along the route the arrow looks, m
    float here_m = 12.0f;                ///< closer than this the goal is here

    static void reflect(Reflect<GoalGuide>& r);
    void update() override;

    // The route to follow: start to pick-up to destination, with the pick-up's index.
    void set_route(std::vector<glm::vec3> points, std::size_t pickup_index);
    // Degrees clockwise on screen from straight ahead to `target`, for a truck at `position`
    // facing `forward` (world).
    static float bearing_deg(const glm::vec3& position, const glm::vec3& forward,
                             const glm::vec3& target);

  private:
    RouteFollower route_;
    std::size_t pickup_index_ = 0;
    bool after_pickup_ = false;
};

// Watches for a rig that has ended on its side or left the world (fallen off it), and then
// offers a restart: after `after_s` seconds on its side (up-component below `upset_up`) or below
// `lowest_y_m`, `offer` shows.
class RigWatch : public Component {
  public:
    std::vector<SceneObject*> bodies;  ///< the truck and its trailers
    SceneObject* offer = nullptr;      ///< a panel with a restart button
    float upset_up = 0.5f;
    float lowest_y_m = -60.0f;
    float after_s = 2.0f;

    static void reflect(Reflect<RigWatch>& r);
    void update() override;

  private:
    float upset_s_ = 0.0f;
};

// On a device without an accelerometer the tilt scheme cannot steer: the steering wheel shows in
// its place, with a one-line notice for a few seconds.
class TiltFallback : public Component {
  public:
    VehicleControls* controls = nullptr;
    SceneObject* notice = nullptr;
    float notice_s = 5.0f;

    static void reflect(Reflect<TiltFallback>& r);
    void update() override;
    Routine HideNotice();

  private:
    bool checked_ = false;
};

}  // namespace hr
