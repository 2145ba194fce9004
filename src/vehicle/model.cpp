/*
 * Turns a list of vehicle pieces into scene objects with merged meshes, and later moves the wheels
 * and lights the lamps. build_model finds each piece's slot by material name, lets mid_piece,
 * shadow_piece and far_piece decide which versions it appears in, groups the results by version,
 * height and slot, and makes one object per group. Distance bands on the meshes then select the
 * version drawn. The look must be filled first, its lamps by add_lamp_materials for instance,
 * because build_model reads the material pointers once. place_wheels and apply_lamp_glow
 * afterwards change only transforms and emission.
 */
#include "vehicle/model.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <utility>

#include "engine/mesh.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/wheel_rig.hpp"

namespace hr {

namespace {
// Both statics are set up on the first call, so MeshRenderer is registered once and later calls
// return the same ClassInfo. The registry is static because the reference points into it.
const ClassInfo& mesh_class() {
    static ComponentRegistry registry;
    static const ClassInfo& info = registry.add<MeshRenderer>("MeshRenderer");
    return info;
}

// One row of the name table. piece_material looks names up in it, and add_lamp_materials takes the
// lamp rows' colours for the materials it makes.
struct MaterialEntry {
    const char* name;
    ModelSlot slot;
    glm::vec4 color;
};

// The materials a piece may name. The paint slots are white here (the paint is the slot's
// material); glass and lenses have the colour they show unlit, and in the far version.
constexpr MaterialEntry kMaterials[] = {
    {"cab", ModelSlot::Cab, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"body", ModelSlot::Body, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"glass", ModelSlot::Glass, {0.13f, 0.19f, 0.26f, 1.0f}},
    {"head_lamp", ModelSlot::HeadLamp, {0.52f, 0.55f, 0.6f, 1.0f}},
    {"tail_lamp", ModelSlot::TailLamp, {0.45f, 0.04f, 0.03f, 1.0f}},
    {"reverse_lamp", ModelSlot::ReverseLamp, {0.75f, 0.75f, 0.76f, 1.0f}},
    {"marker_lamp", ModelSlot::MarkerLamp, {0.8f, 0.42f, 0.05f, 1.0f}},
    {"drl", ModelSlot::Drl, {0.85f, 0.88f, 0.92f, 1.0f}},
    // Finishes: merged into one mesh, each piece in its colour.
    {"dark", ModelSlot::Finishes, {0.07f, 0.07f, 0.08f, 1.0f}},
    {"rubber", ModelSlot::Finishes, {0.04f, 0.04f, 0.045f, 1.0f}},
    {"plastic", ModelSlot::Finishes, {0.16f, 0.16f, 0.17f, 1.0f}},
    {"steel", ModelSlot::Finishes, {0.5f, 0.51f, 0.53f, 1.0f}},
    {"alu", ModelSlot::Finishes, {0.7f, 0.71f, 0.73f, 1.0f}},
    {"chrome", ModelSlot::Finishes, {0.88f, 0.89f, 0.92f, 1.0f}},
    {"mirror", ModelSlot::Finishes, {0.58f, 0.68f, 0.8f, 1.0f}},
    {"white", ModelSlot::Finishes, {0.92f, 0.92f, 0.9f, 1.0f}},
    {"amber", ModelSlot::Finishes, {0.95f, 0.55f, 0.08f, 1.0f}},
    {"red", ModelSlot::Finishes, {0.72f, 0.06f, 0.05f, 1.0f}},
    {"interior", ModelSlot::Finishes, {0.3f, 0.29f, 0.28f, 1.0f}},
};

// How the objects of each slot are named.
constexpr const char* kSlotNames[kModelSlots] = {"cab",           "body",         "finishes",
                                                 "glass",         "head_lamps",   "tail_lamps",
                                                 "reverse_lamps", "marker_lamps", "drl"};

// build_model asks this twice: to choose what goes into the shadow mesh, and to set the flag on
// the far meshes, which cast for themselves.
bool casts_shadow(ModelSlot slot) {
    // Lamps and glass lie on bigger pieces, which throw the shadow.
    return slot == ModelSlot::Cab || slot == ModelSlot::Body || slot == ModelSlot::Finishes;
}

// Rotates the piece about its own origin, then moves it; the angles are in degrees and glm wants
// radians.
glm::mat4 piece_transform(const ModelPiece& p, bool mirrored) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), p.position_m) *
                  glm::mat4_cast(glm::quat(glm::radians(p.rotation_deg)));
    // The reflection is applied last, in the parent's frame, so it turns over position and
    // rotation together: a piece at x = 1.2 lands at x = -1.2. The matrix then has a negative
    // determinant, which reverses the winding of triangles put through it.
    if (mirrored) m = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f)) * m;
    return m;
}

// The far version's shape for a near one, or empty where it has none.
std::string far_shape(const std::string& shape) {
    // far_piece takes an empty result as "leave the piece out". A shape not listed passes through
    // unchanged, so a new detailed shape needs a line here to get cheaper at a distance.
    if (shape == "bevel_box" || shape == "grille" || shape == "ribbed_box") return "box";
    if (shape == "frame") return {};
    if (shape == "tank") return "cylinder";
    if (shape == "ring" || shape == "ladder" || shape == "arch" || shape == "truck_wheel" ||
        shape == "dual_wheel") {
        return {};
    }
    return shape;
}

}  // namespace

SceneObject& add_part(SceneObject& parent, const std::string& part, const std::string& shape,
                      const glm::vec3& size, const glm::vec3& position, Material* material,
                      const glm::vec3& rotation_deg) {
    Scene& scene = parent.scene();
    SceneObject& obj = scene.create_object(parent.name() + "." + part, &parent);
    obj.set_local_position(position);
    obj.set_local_rotation(glm::quat(glm::radians(rotation_deg)));
    // The downcast is unchecked and rests on mesh_class naming MeshRenderer as the class to
    // create.
    auto& mesh = static_cast<MeshRenderer&>(scene.add_component(obj, mesh_class()));
    mesh.shape = shape;
    mesh.size = size;
    mesh.material = material;
    return obj;
}

// The object gets no position or rotation of its own: placement comes from the transforms in
// `parts`, which are moved on into the mesh builder.
SceneObject& add_model(SceneObject& parent, const std::string& part,
                       std::vector<ModelMesh::Part> parts, Material* material) {
    Scene& scene = parent.scene();
    SceneObject& obj = scene.create_object(parent.name() + "." + part, &parent);
    auto& mesh = static_cast<MeshRenderer&>(scene.add_component(obj, mesh_class()));
    mesh.shape = "model";
    mesh.model = make_model_mesh(std::move(parts));
    mesh.material = material;
    return obj;
}

// The name alone is the key: a material already there is returned as it is and `recipe` is
// ignored. The texture is looked up separately under the same name, so an existing one is reused.
Material& textured_material(SceneObject& any, const std::string& name,
                            const nlohmann::json& recipe) {
    Scene& scene = any.scene();
    if (Material* m = scene.find_material(name)) return *m;
    Texture* texture = scene.find_texture(name);
    if (!texture) texture = &scene.add_texture(Texture{name, recipe, false});
    Material m;
    m.name = name;
    m.main_texture = texture;
    return scene.add_material(std::move(m));
}

// Callers passing the same name share one material, and the rim colour of the first call stays.
Material& wheel_material(SceneObject& any, const std::string& name, glm::vec3 rim) {
    return textured_material(any, name,
                             {{"kind", "wheel"}, {"rim", {rim.r, rim.g, rim.b}}, {"size", 256}});
}

// An existing name wins over `color`, so asking again with another colour gives back the first
// material unchanged. Things that must glow or be coloured apart need names of their own.
Material& shared_material(SceneObject& any, const std::string& name, const glm::vec4& color) {
    Scene& scene = any.scene();
    if (Material* m = scene.find_material(name)) return *m;
    Material m;
    m.name = name;
    m.color = color;
    return scene.add_material(std::move(m));
}

// The match is exact, case included. An unknown name gives nullopt, on which build_model skips the
// piece without a message.
std::optional<PieceMaterial> piece_material(std::string_view name) {
    for (const MaterialEntry& e : kMaterials) {
        if (name == e.name) return PieceMaterial{e.slot, e.color};
    }
    return std::nullopt;
}

std::string piece_material_names() {
    std::string out;
    const std::size_t n = std::size(kMaterials);
    for (std::size_t i = 0; i < n; ++i) {
        // The last separator is " or ", the others are commas: three names would read "cab, body
        // or glass".
        if (i > 0) out += i + 1 == n ? " or " : ", ";
        out += kMaterials[i].name;
    }
    return out;
}

// A count of 3 or more is taken as given, even above 24; anything less means none was given.
// Otherwise 0.3 m gives 12 sides, 0.1 m gives 4 and is raised to 6, and 1 m gives 40 and is cut to
// 24.
int round_segments(const ModelPiece& piece) {
    if (piece.segments >= 3) return piece.segments;
    return std::clamp(static_cast<int>(std::lround(piece.size_m.x * 40.0f)), 6, 24);
}

// The order of the tests matters: a far-only piece is returned untouched before its size is
// measured, so it is never dropped for being small or swapped for a simpler shape.
std::optional<ModelPiece> far_piece(const ModelPiece& piece) {
    if (piece.inside || piece.lod == ModelPiece::Lod::Near) return std::nullopt;
    if (piece.lod == ModelPiece::Lod::Far) return piece;
    glm::vec3 s = piece.size_m;
    // Sorts the copy in place, relying on x, y and z lying side by side, so that z is the longest
    // side and y the second. A rod of 0.07 x 0.07 x 1.5 m makes 0.105 and is dropped; a box of 0.1
    // x 0.3 x 0.5 m makes 0.15 and stays.
    std::sort(&s.x, &s.x + 3);
    if (s.z * s.y < kFarDetailM2) return std::nullopt;
    ModelPiece far = piece;
    far.shape = far_shape(piece.shape);
    if (far.shape.empty()) return std::nullopt;
    // Replaces even a count the piece gives itself, where mid_piece keeps a lower one.
    far.segments = kFarSegments;
    return far;
}

// The reference points into `items`, and the next add, pair or tint may reallocate the vector, so
// adjust the piece at once and don't keep it. The shape doubles as the name until the caller sets
// another.
ModelPiece& PieceList::add(const char* shape, glm::vec3 size_m, glm::vec3 position_m,
                           const char* material, glm::vec3 rotation_deg) {
    ModelPiece p;
    p.name = shape;
    p.shape = shape;
    p.size_m = size_m;
    p.position_m = position_m;
    p.rotation_deg = rotation_deg;
    p.material = material;
    items.push_back(std::move(p));
    return items.back();
}

// Adds a single entry with a flag; the second copy comes into being only when build_model fills
// its groups.
ModelPiece& PieceList::pair(const char* shape, glm::vec3 size_m, glm::vec3 position_m,
                            const char* material, glm::vec3 rotation_deg) {
    ModelPiece& p = add(shape, size_m, position_m, material, rotation_deg);
    p.mirror_x = true;
    return p;
}

// "dark" serves to put the piece in the finishes slot, where colour is kept per piece; has_color
// then makes build_model use `color` in place of that material's own.
ModelPiece& PieceList::tint(const char* shape, glm::vec3 size_m, glm::vec3 position_m,
                            glm::vec3 color, glm::vec3 rotation_deg) {
    ModelPiece& p = add(shape, size_m, position_m, "dark", rotation_deg);
    p.color = glm::vec4(color, 1.0f);
    p.has_color = true;
    return p;
}

// Judges by the longest side alone, so a 0.07 x 0.07 x 1.5 m rod stays here though far_piece drops
// it. Near-only pieces are kept too: Lod::Near bars a piece from the far version, not from this
// one.
std::optional<ModelPiece> mid_piece(const ModelPiece& piece) {
    if (piece.inside || piece.lod == ModelPiece::Lod::Far) return std::nullopt;
    glm::vec3 s = piece.size_m;
    std::sort(&s.x, &s.x + 3);
    if (s.z < kMidDetailM) return std::nullopt;
    ModelPiece mid = piece;
    // A chamfered box 0.5 m long becomes a plain one; at 0.8 m it keeps its chamfer.
    if (piece.shape == "bevel_box" && s.z < kMidBevelFromM) mid.shape = "box";
    // Only an upper limit: a 6-sided rod keeps its 6 sides, a 24-sided barrel gets 12.
    mid.segments = std::min(round_segments(piece), kMidSegments);
    return mid;
}

std::optional<ModelPiece> shadow_piece(const ModelPiece& piece) {
    std::optional<ModelPiece> caster = far_piece(piece);
    // Far-only pieces pass as they are into the near versions' shadow. A wheel at rest listed that
    // way can so stand in for the turning wheels, whose own casting add_wheel switches off.
    if (!caster || piece.lod == ModelPiece::Lod::Far) return caster;
    // The pieces the far version keeps, in the shapes the middle one has: where the sun falls
    // on a chamfer or a barrel, its own shape and not a box or a hexagon round it throws the
    // shadow, or the light would be cut off short of the surface seen.
    if (piece.shape == "bevel_box" || piece.shape == "tank") caster->shape = piece.shape;
    // Counts again from the original piece, as far_piece has already set kFarSegments: a tank 2 m
    // across gets 12 sides instead of 6.
    caster->segments = std::min(round_segments(piece), kMidSegments);
    return caster;
}

namespace {

// The versions of a model's meshes, each drawn over its own band of distances.
enum class Version { Near, Mid, Far, Shadow, Inside };

// One key stands for one merged mesh. The defaulted comparison goes through the fields in the
// order declared, so the map runs by version, then lower before upper, then slot; reordering the
// fields changes the order in which objects are created.
struct GroupKey {
    Version version;
    bool upper;  // the pieces whose middle is at or above kUpperFromM
    ModelSlot slot;
    auto operator<=>(const GroupKey&) const = default;
};

// The shadow's name has no slot because build_model files its casters under Finishes.
std::string group_name(const SceneObject& root, const GroupKey& key, bool has_lower) {
    const std::string slot = kSlotNames[static_cast<int>(key.slot)];
    std::string name = root.name() + ".";
    switch (key.version) {
        case Version::Near:
            name += slot;
            break;
        case Version::Mid:
            name += "mid." + slot;
            break;
        case Version::Far:
            name += "far." + slot;
            break;
        case Version::Shadow:
            name += "shadow";
            break;
        case Version::Inside:
            name += key.slot == ModelSlot::Finishes ? std::string("inside") : "inside." + slot;
            break;
    }
    // The suffix appears only where there is a lower half to tell apart: if all the cab's pieces
    // are high up, the object is plain "Truck.cab".
    return key.upper && has_lower ? name + ".upper" : name;
}

}  // namespace

// Works in two passes: the first sorts transformed parts into groups, the second makes an object
// under `root` for each group whose slot has a material. The result holds plain pointers to those
// objects and owns nothing.
BuiltModel build_model(SceneObject& root, const std::vector<ModelPiece>& pieces,
                       const ModelLook& look) {
    std::map<GroupKey, std::vector<ModelMesh::Part>> groups;
    const auto add = [&](Version version, ModelSlot slot, const ModelPiece& p,
                         const glm::vec4& color) {
        // Far and inside groups are not split and keep `upper` false. The test looks at the
        // position only, so a tall piece placed at 1.5 m goes whole into the lower half, even
        // where its top is above 1.6 m.
        const bool split =
            version == Version::Near || version == Version::Mid || version == Version::Shadow;
        const GroupKey key{version, split && p.position_m.y >= kUpperFromM, slot};
        // Both copies can share the key, since mirroring changes x and leaves the height alone.
        for (int copy = 0; copy < (p.mirror_x ? 2 : 1); ++copy) {
            groups[key].push_back(
                {p.shape, p.size_m, round_segments(p), piece_transform(p, copy == 1), color});
        }
    };
    for (const ModelPiece& p : pieces) {
        const std::optional<PieceMaterial> m = piece_material(p.material);
        if (!m) continue;
        // The piece's colour goes into the mesh only among the finishes, where many colours share
        // a material. Other slots get white and leave colour to their material, so there a piece's
        // own colour shows in the far version at most.
        const glm::vec4 own = p.has_color ? p.color : m->color;
        const bool finish = m->slot == ModelSlot::Finishes;
        // Must leave the loop here: the helpers below refuse inside pieces, but the near test
        // looks only at `lod` and would add them to the outer model as well.
        if (p.inside) {
            add(Version::Inside, m->slot, p, finish ? own : glm::vec4(1.0f));
            continue;
        }
        if (p.lod != ModelPiece::Lod::Far)
            add(Version::Near, m->slot, p, finish ? own : glm::vec4(1.0f));
        if (const std::optional<ModelPiece> mid = mid_piece(p))
            add(Version::Mid, m->slot, *mid, finish ? own : glm::vec4(1.0f));
        // Filing casters of different slots under Finishes leaves at most two shadow meshes, a
        // lower and an upper. It also ties the shadow to that slot: a look without a Finishes
        // material gets none.
        if (const std::optional<ModelPiece> caster = shadow_piece(p)) {
            if (casts_shadow(m->slot))
                add(Version::Shadow, ModelSlot::Finishes, *caster, glm::vec4(1.0f));
        }
        if (const std::optional<ModelPiece> f = far_piece(p)) {
            // The far version has the paints and the finishes only: glass and lenses join the
            // finishes in their colours.
            const bool paint = m->slot == ModelSlot::Cab || m->slot == ModelSlot::Body;
            // Once merged into the finishes, lamps no longer follow apply_lamp_glow, and glass is
            // not listed in BuiltModel::glass.
            add(Version::Far, paint ? m->slot : ModelSlot::Finishes, *f,
                paint ? glm::vec4(1.0f) : own);
        }
    }
    BuiltModel built;
    Scene& scene = root.scene();
    for (auto& [key, parts] : groups) {
        Material* material = look[static_cast<std::size_t>(key.slot)];
        if (!material || parts.empty()) continue;
        // The lower group comes earlier in the map and its parts may already be moved out, but its
        // key is still there to be found.
        const bool has_lower = groups.count({key.version, false, key.slot}) > 0;
        SceneObject& obj = scene.create_object(group_name(root, key, has_lower), &root);
        auto& mesh = static_cast<MeshRenderer&>(scene.add_component(obj, mesh_class()));
        mesh.shape = "model";
        mesh.model = make_model_mesh(std::move(parts));
        mesh.material = material;
        // A common anchor makes the meshes change over at the same distance, not each by its own
        // position.
        mesh.lod_anchor = &root;
        mesh.casts_shadow = false;
        // The bands have to meet: a gap would make the vehicle vanish at some distance, an overlap
        // would draw it twice. The shadow mesh spans the near and middle bands together, 0 to 40
        // m, and beyond that the far meshes cast their own.
        switch (key.version) {
            case Version::Near:
            case Version::Inside:
                mesh.lod_to_m = kMidModelFromM;
                break;
            case Version::Mid:
                mesh.lod_from_m = kMidModelFromM;
                mesh.lod_to_m = kFarModelFromM;
                break;
            case Version::Far:
                mesh.lod_from_m = kFarModelFromM;
                mesh.casts_shadow = casts_shadow(key.slot);
                break;
            case Version::Shadow:
                mesh.lod_to_m = kFarModelFromM;
                mesh.casts_shadow = true;
                mesh.shadow_only = true;
                break;
        }
        if (key.version == Version::Inside) built.inside.push_back(&obj);
        const bool near = key.version == Version::Near || key.version == Version::Mid;
        // Near and middle glass, lower and upper, are separate objects, so hiding the glass means
        // going through the whole list.
        if (near && key.slot == ModelSlot::Glass) built.glass.push_back(&obj);
    }
    return built;
}

WheelModel add_wheel(SceneObject& root, const std::string& name, const WheelSetup& wheel,
                     float width_m, const char* shape, Material* material) {
    // The diameter is in x and z and the width in y, so the shape's axle runs along its own y:
    // radius 0.5 and width 0.3 give {1.0, 0.3, 1.0}.
    const glm::vec3 size{2.0f * wheel.radius, width_m, 2.0f * wheel.radius};
    // Only a starting position, one radius below the wheel's; place_wheels replaces it with the
    // rig's.
    const glm::vec3 at = wheel.position - glm::vec3(0.0f, wheel.radius, 0.0f);
    WheelModel w;
    w.near = &add_part(root, name, shape, size, at, material);
    w.mid = &add_part(root, name + ".mid", "truck_wheel", size, at, material);
    for (SceneObject* o : {w.near, w.mid}) {
        auto* mesh = o->get_component<MeshRenderer>();
        const bool near = o == w.near;
        mesh->segments = near ? kNearWheelSegments : kMidWheelSegments;
        mesh->casts_shadow = false;
        mesh->lod_anchor = &root;
        mesh->lod_from_m = near ? 0.0f : kMidModelFromM;
        mesh->lod_to_m = near ? kMidModelFromM : kFarModelFromM;
    }
    return w;
}

// Models and rig wheels are matched by index alone, so `wheels` must be in the rig's order. Models
// beyond the rig's count keep their last transform. Both versions are moved, whichever is in
// range, so nothing jumps at the changeover; neither pointer may be null.
void place_wheels(const std::vector<WheelModel>& wheels, const WheelRig& rig) {
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        const int w = static_cast<int>(i);
        if (w >= rig.wheel_count()) break;
        for (SceneObject* o : {wheels[i].near, wheels[i].mid}) {
            o->set_local_position(rig.wheel_position(w));
            o->set_local_rotation(rig.wheel_rotation(w));
        }
    }
}

// Starts from zero glow and depends on the state alone. Braking is tested after the lights so that
// it overwrites the dim tail colour, and it works with the lights off too.
LampGlow lamp_glow(const LampState& s) {
    LampGlow g;
    if (s.lights_on) {
        g.head = {1.0f, 0.96f, 0.86f};
        g.marker = {0.9f, 0.5f, 0.06f};
        g.tail = {0.45f, 0.03f, 0.02f};
    }
    // The brake lamps share the tail lamps' lenses and outshine them.
    if (s.braking) g.tail = {1.0f, 0.1f, 0.06f};
    if (s.reversing) g.reverse = {0.9f, 0.9f, 0.88f};
    if (s.engine_running) g.drl = {0.85f, 0.9f, 1.0f};
    return g;
}

// Zero is written as well, which is how a lamp goes out. The material itself changes, so the near
// and middle meshes using it light together.
void apply_lamp_glow(const ModelLook& look, const LampGlow& glow) {
    const std::pair<ModelSlot, glm::vec3> lamps[] = {{ModelSlot::HeadLamp, glow.head},
                                                     {ModelSlot::TailLamp, glow.tail},
                                                     {ModelSlot::ReverseLamp, glow.reverse},
                                                     {ModelSlot::MarkerLamp, glow.marker},
                                                     {ModelSlot::Drl, glow.drl}};
    for (const auto& [slot, emission] : lamps) {
        if (Material* m = look[static_cast<std::size_t>(slot)]) m->emission = emission;
    }
}

// Fills the five lamp slots and leaves the rest of `look` alone. With the prefix "Truck" the tail
// lamps' material is "Truck.tail_lamps"; two vehicles with the same prefix would share their glow.
void add_lamp_materials(SceneObject& any, const std::string& prefix, ModelLook& look) {
    for (const MaterialEntry& e : kMaterials) {
        const ModelSlot s = e.slot;
        if (s != ModelSlot::HeadLamp && s != ModelSlot::TailLamp && s != ModelSlot::ReverseLamp &&
            s != ModelSlot::MarkerLamp && s != ModelSlot::Drl) {
            continue;
        }
        look[static_cast<std::size_t>(s)] =
            &shared_material(any, prefix + "." + kSlotNames[static_cast<int>(s)], e.color);
    }
}

}  // namespace hr
