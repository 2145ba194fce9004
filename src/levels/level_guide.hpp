#pragma once

#include <vector>

#include "engine/component.hpp"

namespace hr {

class Autopilot;
class GoalGuide;

// Hands the level's way along the roads to those that follow it: the HUD's guidance arrow and
// the autopilot. At the scene's start it reads the level being played ("Level", a damaged number
// plays the free drive as the set-up does) and takes the route of that level's LevelRoute, one
// object per level in `levels`, by level number.
class LevelGuide : public Component {
  public:
    std::vector<SceneObject*> levels;  ///< the level objects, 0 (the free drive) to 15
    Autopilot* autopilot = nullptr;
    GoalGuide* guide = nullptr;

    static void reflect(Reflect<LevelGuide>& r);
    void start() override;
};

}  // namespace hr
