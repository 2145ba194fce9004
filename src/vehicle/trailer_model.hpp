#pragma once

#include <vector>

#include "vehicle/model.hpp"
#include "vehicle/trailer_settings.hpp"

namespace hr {

class SceneObject;
class WheelRig;
struct Material;

// A trailer's model, all in the trailer's frame (+Z forward, origin on the ground under the
// middle of its length): the chassis every kind shares (beams, kingpin plate, landing legs, side
// and rear guards, mudguards and mudflaps, the rear lamps and the side marker lamps), then the
// kind's own body or load. The legs stand on the ground while the trailer waits and are wound up
// under it once it is hitched. The kind's body is in the paint slot "body".
std::vector<ModelPiece> trailer_pieces(const TrailerSettings& t, int kind, bool legs_down);

// The six kinds' bodies and loads (trailer_loads.cpp): a container with ribbed walls and doors,
// a tank with its walkway, ladder and manholes, a flatbed with strapped crates, a box with its
// cooling unit, a car carrier's two decks with cars, and logs between stakes.
void add_trailer_load(PieceList& out, const TrailerSettings& t, int kind);
// The top of every kind's chassis beams, m above the ground: where bodies and loads sit.
inline constexpr float kTrailerDeckTopM = 1.55f;

// The built model: the merged meshes and the road wheels, which the rig turns.
class TrailerModel {
  public:
    // Under `trailer`, its body in `paint`; with the legs down when it is `waiting`.
    void build(SceneObject& trailer, const TrailerSettings& t, int kind, Material* paint,
               bool waiting);
    bool built() const { return trailer_ != nullptr; }
    void update(const WheelRig* rig, const LampState& lamps);
    const ModelLook& look() const { return look_; }

  private:
    SceneObject* trailer_ = nullptr;
    ModelLook look_{};
    std::vector<WheelModel> wheels_;
};

}  // namespace hr
