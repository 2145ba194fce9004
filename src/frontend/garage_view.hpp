#pragma once

#include <vector>

#include "engine/component.hpp"

namespace hr {

// Turns its object about its vertical axis, at a steady rate in game time: the garage's
// turntable, which shows the truck from every side.
class Turntable : public Component {
  public:
    float speed_deg_s = 12.0f;  ///< degrees a second; negative turns the other way

    static void reflect(Reflect<Turntable>& r);
    void update() override;

  private:
    double angle_deg_ = 0.0;
};

// Hides other objects while its own object is shown and shows them again when it is hidden: the
// garage's 3D view, drawn behind the menu's widgets, hides the menu's flat backdrop, which would
// otherwise cover it. The menu without the garage then stays a flat, cheaply drawn screen.
class HidesWhileShown : public Component {
  public:
    std::vector<SceneObject*> hides;

    static void reflect(Reflect<HidesWhileShown>& r);
    void on_shown() override;
    void on_hidden() override;
};

}  // namespace hr
