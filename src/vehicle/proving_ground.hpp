#pragma once

#include <vector>

#include "engine/component.hpp"

namespace hr {

class ChaseCamera;

// The proving ground's hook-up desk for tuning and QA: hitches one trailer of a kind, or a road
// train of two, behind the truck (the H key cycles through the kinds, one trailer each), and sets
// the chase camera as the level run does after a hook-up. The change-view key cycles the cameras.
class ProvingGround : public Component {
  public:
    std::vector<SceneObject*> first;   ///< hitched first trailers, by kind (hidden at first)
    std::vector<SceneObject*> second;  ///< hitched second trailers, by kind (hidden at first)
    ChaseCamera* chase = nullptr;
    std::vector<SceneObject*> views;  ///< camera objects the change-view key cycles through

    static void reflect(Reflect<ProvingGround>& r);
    void update() override;

    // Kind 0..5, count 1 or 2. False (nothing changed) for anything else.
    bool hitch(int kind, int count);
    void unhitch();
    // Shows view `index` of `views` and hides the others.
    void show_view(int index);

  private:
    int kind_ = -1;
    int view_ = 0;
};

}  // namespace hr
