#pragma once

#include <vector>

#include "engine/component.hpp"

namespace hr {

class VehicleControls;

// The driving scene's set-up, run once as the scene starts: reads the level, trailer mode,
// control scheme and music setting the menu stored; shows the level's objects; puts the truck,
// the trailer pick-up point and the destination area on the level's points; shows the trailer
// or trailers waiting at the pick-up point; stores the level's prize and trailer index for the
// level run; and applies the control scheme and the master volume.
//
// The truck object (which carries the level run) is hidden in the scene and shown here once it
// stands on its point, so the level run starts only after this start has ended and reads what it
// stored (in the free drive, the trailer mode drawn here). Everything here only shows objects,
// never hides any.
class Game_Manager : public Component {
  public:
    SceneObject* TruckPosition = nullptr;        ///< carries the truck; placed, then shown
    SceneObject* TrailerPickUpPoint = nullptr;   ///< the pick-up point, with its waiting trailers
    SceneObject* SimulationArea = nullptr;       ///< the destination area
    std::vector<SceneObject*> PickupTrailer_1;   ///< waiting first trailers, by trailer index
    std::vector<SceneObject*> PickupTrailer_2;   ///< waiting second trailers, by trailer index
    std::vector<SceneObject*> LevelObj;          ///< each level's own objects, by level 0..15
    std::vector<SceneObject*> TruckPoint;        ///< truck start point, by level
    std::vector<SceneObject*> TrailerPoint;      ///< pick-up point, by level
    std::vector<SceneObject*> DestinationPoint;  ///< destination point, by level
    int LevelNumber = 0;                         ///< "Level": 0 the free drive, 1 to 15
    int modecheck = 0;       ///< "DoubleModeCheck": 1 two trailers, anything else one
    int control_number = 0;  ///< "control"
    int music_number = 0;    ///< "music": 0 on, anything else off
    VehicleControls* mobile_control_set = nullptr;
    Widget* LevelNumbertext = nullptr;

    static void reflect(Reflect<Game_Manager>& r);
    void start() override;

    // Level label and objects, placement, waiting trailers, prize and trailer index.
    void Levels();
    // Control scheme and master volume.
    void Selected_conterols();

  private:
    void free_drive();
};

}  // namespace hr
