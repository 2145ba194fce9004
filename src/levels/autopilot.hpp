#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "levels/route_follower.hpp"

namespace hr {

// Drives the level's route by itself, with the same driving input as a player (it writes the
// scripted source of the frame's input, which then drives alone): to the pick-up, where it
// stops and waits with no pedal until the hook-up has taken the pick-up point away, then on to
// the destination, where it stops. Off, it leaves the driving to the player. The QA console and
// the end-to-end tests switch it on.
// What a development run asks of every autopilot (the command line's --autopilot), found in the
// context's services; absent in play.
struct AutopilotRequest {
    bool on = false;
};

class Autopilot : public Component {
  public:
    SceneObject* truck = nullptr;   ///< the truck's object
    SceneObject* pickup = nullptr;  ///< the pick-up point: hidden once the trailers are hooked up
    bool on = false;
    DrivingStyle style;

    static void reflect(Reflect<Autopilot>& r);
    void start() override;
    void read_input() override;
    void on_hidden() override { let_go(); }
    ~Autopilot() override;

    void set_route(std::vector<glm::vec3> points, std::size_t pickup_index);
    void set_on(bool enabled);

    enum class Leg { ToPickup, Waiting, ToDestination, Arrived };
    Leg leg() const { return leg_; }
    static const char* leg_name(Leg leg);
    // How far along the route the truck is, and the route's whole length, m.
    float done_m() const;
    float route_m() const;
    bool has_route() const { return route_.points().size() >= 2; }

  private:
    void let_go();

    RouteFollower route_;
    std::size_t pickup_index_ = 0;
    Leg leg_ = Leg::ToPickup;
    bool driving_ = false;  // it wrote the scripted input and has to take it back
};

}  // namespace hr
