#pragma once

#include <array>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mesh.hpp"
#include "vehicle/truck_settings.hpp"

namespace hr {

class SceneObject;
class WheelRig;
struct Material;

// Builds vehicle models from the renderer's procedural shapes: each part is a child object of
// `parent` with a MeshRenderer, named "<parent>.<part>" so names stay unique in the scene.
SceneObject& add_part(SceneObject& parent, const std::string& part, const std::string& shape,
                      const glm::vec3& size, const glm::vec3& position, Material* material,
                      const glm::vec3& rotation_deg = glm::vec3(0.0f));

// A part drawn as one merged mesh of `parts` (in its frame), named as add_part names them.
SceneObject& add_model(SceneObject& parent, const std::string& part,
                       std::vector<ModelMesh::Part> parts, Material* material);

// A material of the scene by name, made with `color` the first time it is asked for.
Material& shared_material(SceneObject& any, const std::string& name, const glm::vec4& color);
// A white material of the scene by name with a texture made from `recipe` (content's texture
// recipes), made the first time it is asked for.
Material& textured_material(SceneObject& any, const std::string& name,
                            const nlohmann::json& recipe);
// The material of a vehicle's wheels: the "wheel" texture, tread and a rim of colour `rim`.
Material& wheel_material(SceneObject& any, const std::string& name, glm::vec3 rim);

// The meshes a vehicle's model is drawn as: its pieces of one slot are merged into one mesh (one
// draw call), so a truck of a hundred pieces costs a handful of calls. Paint slots take the
// vehicle's paints, glass hides in the cab view, each kind of lamp has a material whose glow
// the vehicle sets, and every piece in a finish (steel, chrome, rubber...) goes into one mesh
// coloured per vertex.
enum class ModelSlot {
    Cab,
    Body,
    Finishes,
    Glass,
    HeadLamp,
    TailLamp,
    ReverseLamp,
    MarkerLamp,
    Drl
};
inline constexpr int kModelSlots = 9;
using ModelLook = std::array<Material*, kModelSlots>;  ///< each slot's material

// What a piece's `material` names: its slot, and its colour where it is merged with the finishes
// (always for a finish; for glass and lamps in the far version, which has no slots of its own
// for them).
struct PieceMaterial {
    ModelSlot slot;
    glm::vec4 color;
};
std::optional<PieceMaterial> piece_material(std::string_view name);
// The names piece_material knows, for messages: "cab, body, glass, ... or plastic".
std::string piece_material_names();

// A model has three versions, which take turns by distance as lod_distance measures it (a
// 720-row screen, a 60 degree view): the near one (up to kMidModelFromM: the cab view, close
// looks), the middle one (the chase camera's view of its own rig, 15 to 40 m away) and the far
// one. The middle one leaves out the smallest pieces (kMidDetailM), has plain boxes for small
// chamfered ones and at most kMidSegments sides to anything round, and simpler wheels. At
// kFarModelFromM a pixel is 7 cm across: the far version leaves out every piece whose two
// largest sides make less than kFarDetailM2 (lamps, rods, straps: a few pixels at most) and
// draws the others in simpler shapes.
inline constexpr float kMidModelFromM = 15.0f;
inline constexpr float kFarModelFromM = 40.0f;
inline constexpr float kMidDetailM = 0.1f;
inline constexpr float kMidBevelFromM = 0.6f;
inline constexpr int kMidSegments = 12;
inline constexpr float kFarDetailM2 = 0.12f;
inline constexpr int kFarSegments = 6;
inline constexpr float kUpperFromM = 1.6f;

// A piece as the middle version draws it, or nothing.
std::optional<ModelPiece> mid_piece(const ModelPiece& piece);
// A piece as the far version draws it: nothing for a small piece, for one only the near version
// has or one in the cab, for a mudguard, ladder or ring; otherwise a simpler shape (a box for a
// chamfered box, a grille or a ribbed wall, a plain cylinder for a tank) with kFarSegments
// sides.
std::optional<ModelPiece> far_piece(const ModelPiece& piece);
// A piece as it throws the near and middle versions' shadow (drawn into the shadow map only):
// the far version's pieces, chamfered boxes and tanks in their own shapes.
std::optional<ModelPiece> shadow_piece(const ModelPiece& piece);

// How many sides a round piece gets when its own list gives none: one every 2.5 cm of its
// diameter, 6 to 24. A rod is a hexagon, a tanker's barrel a 24-gon.
int round_segments(const ModelPiece& piece);

// Pieces listed by code (the trailers' models, the truck's fifth wheel), each in a material of
// piece_material's.
struct PieceList {
    std::vector<ModelPiece> items;
    ModelPiece& add(const char* shape, glm::vec3 size_m, glm::vec3 position_m, const char* material,
                    glm::vec3 rotation_deg = glm::vec3(0.0f));
    // The same, and its mirror image at -x.
    ModelPiece& pair(const char* shape, glm::vec3 size_m, glm::vec3 position_m,
                     const char* material, glm::vec3 rotation_deg = glm::vec3(0.0f));
    // A finish piece in a colour of its own.
    ModelPiece& tint(const char* shape, glm::vec3 size_m, glm::vec3 position_m, glm::vec3 color,
                     glm::vec3 rotation_deg = glm::vec3(0.0f));
};

// The objects of a built model the vehicle changes at run time.
struct BuiltModel {
    std::vector<SceneObject*> glass;   ///< hidden while the cab view looks out
    std::vector<SceneObject*> inside;  ///< shown only then
};

// Builds `pieces` under `root` as merged meshes, for each version one per slot (the far one has
// only the paints and the finishes); the near and middle ones keep the pieces whose middle is
// lower than kUpperFromM apart from those above it: a shadow is looked up only where its
// caster's box can throw one, and the box round a whole truck (tall stacks at the front, a long
// low chassis) throws a far longer one than the chassis and the cab apart. The shadow of the near
// and middle versions is thrown by a mesh of its own, split the same way, of the pieces the far
// version keeps (shadow_piece; drawn into the shadow map only): a software rasterizer pays for
// every caster's vertices once more, and the shadow of a 7 cm rod is under a texel of the map.
// Objects are named
// "<root>.<slot>" ("Truck.cab", "Truck.finishes"), "<root>.mid.<slot>", "<root>.far.<slot>",
// "<root>.shadow", the cab's inside "<root>.inside"; the upper half of a split one has
// ".upper" after its name. A slot without a material is not drawn.
BuiltModel build_model(SceneObject& root, const std::vector<ModelPiece>& pieces,
                       const ModelLook& look);

// A wheel the rig turns and steers, as the near version draws it (16 sides, twin tyres on a
// driven axle) and as the middle one does (one tyre, kMidWheelSegments sides); the far version
// has its wheels at rest among its pieces.
struct WheelModel {
    SceneObject* near = nullptr;
    SceneObject* mid = nullptr;
};
inline constexpr int kNearWheelSegments = 16;
inline constexpr int kMidWheelSegments = 10;
// Adds both under `root` for `wheel`, `width_m` wide, in `shape` ("truck_wheel", "dual_wheel")
// near, named "<root>.<name>" and "<root>.<name>.mid".
WheelModel add_wheel(SceneObject& root, const std::string& name, const WheelSetup& wheel,
                     float width_m, const char* shape, Material* material);
// Puts each wheel where the rig has it, turned and steered as it is.
void place_wheels(const std::vector<WheelModel>& wheels, const WheelRig& rig);

// Each lamp slot's glow (emission, 0..1 a channel) for what the vehicle is doing: head lamps and
// marker lamps with the lights, tail lamps dim with the lights and bright while braking, reverse
// lamps in reverse, daytime running lamps while the engine runs.
struct LampState {
    bool lights_on = false;
    bool braking = false;
    bool reversing = false;
    bool engine_running = false;
};
struct LampGlow {
    glm::vec3 head{0.0f};
    glm::vec3 tail{0.0f};
    glm::vec3 reverse{0.0f};
    glm::vec3 marker{0.0f};
    glm::vec3 drl{0.0f};
};
LampGlow lamp_glow(const LampState& state);
// Sets the lamp slots' materials of `look` (those it has) to glow as `glow` says.
void apply_lamp_glow(const ModelLook& look, const LampGlow& glow);

// The lamp materials of one vehicle, named "<prefix>.<lamp>", made the first time they are asked
// for: each vehicle's lamps light on their own.
void add_lamp_materials(SceneObject& any, const std::string& prefix, ModelLook& look);

}  // namespace hr
