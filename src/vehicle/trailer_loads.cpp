#include <algorithm>
#include <array>
#include <cmath>

#include "vehicle/trailer_model.hpp"

namespace hr {

namespace {

constexpr float kTop = kTrailerDeckTopM;
// Round shapes are sized {diameter, length, diameter}, so a piece given this turn has its second
// size running fore and aft.
constexpr glm::vec3 kAlong{90.0f, 0.0f, 0.0f};  // turns a shape round Y to lie along Z

constexpr glm::vec3 kWood{0.7f, 0.54f, 0.32f};
constexpr glm::vec3 kDarkWood{0.46f, 0.33f, 0.18f};
constexpr glm::vec3 kStrap{0.96f, 0.72f, 0.08f};

// A rear door pair across a body's back at `back`, `width` wide and `height` high from `bottom`:
// two door leaves with the seam between them, four locking bars with their keepers and handles,
// and hinges on the outer edges.
void add_doors(PieceList& out, float back, float width, float bottom, float height) {
    // For a width of 2.24 m a leaf is 1.09 m wide and spans x 0.02 to 1.11, which leaves a 4 cm
    // gap in the middle for the seam strip and 1 cm at the outer edge.
    const float leaf = 0.5f * width - 0.03f;
    const float y = bottom + 0.5f * height;
    out.pair("box", {leaf, height - 0.12f, 0.03f}, {0.5f * leaf + 0.02f, y, back - 0.015f}, "body");
    // The strip ends 2 cm behind the back and the leaves 3 cm, so the seam reads as a groove.
    out.add("box", {0.03f, height - 0.14f, 0.02f}, {0.0f, y, back - 0.01f}, "dark");
    // Fractions of the half width. Each is mirrored to the other leaf, which makes four bars out
    // of two passes.
    for (const float x : {0.25f, 0.85f}) {
        const float bx = x * 0.5f * width;
        out.pair("cylinder", {0.035f, height - 0.05f, 0.035f}, {bx, y, back - 0.05f}, "steel");
        out.pair("box", {0.08f, 0.07f, 0.05f}, {bx, bottom + 0.1f, back - 0.05f}, "steel");
        out.pair("box", {0.08f, 0.07f, 0.05f}, {bx, bottom + height - 0.1f, back - 0.05f}, "steel");
        out.pair("box", {0.05f, 0.3f, 0.04f}, {bx + 0.06f, bottom + 0.9f, back - 0.07f}, "steel");
    }
    // Four hinges a side, spread evenly from 25 cm above the bottom to 25 cm below the top, so the
    // height must stay above 0.5 m for them to run upwards.
    for (int i = 0; i < 4; ++i) {
        const float hy = bottom + 0.25f + static_cast<float>(i) * (height - 0.5f) / 3.0f;
        out.pair("box", {0.06f, 0.12f, 0.06f}, {0.5f * width - 0.02f, hy, back - 0.04f}, "steel");
    }
}

void add_container(PieceList& out, const TrailerSettings& t) {
    const float length = std::min(12.19f, t.length_m - 0.4f);  // a 40 ft box
    const glm::vec3 size{2.44f, 2.59f, length};
    const float front = 0.5f * t.length_m - 0.15f;
    const float z = front - 0.5f * length;
    const float y = kTop + 0.5f * size.y;
    out.add("ribbed_box", size, {0.0f, y, z}, "body");
    // Corner posts and castings, where the twist locks hold it to the chassis.
    for (const float end : {-1.0f, 1.0f}) {
        const float cz = z + end * (0.5f * length - 0.08f);
        // The posts end a centimetre inside the castings: flush faces of two colours would
        // flicker between them.
        out.pair("box", {0.16f, size.y - 0.02f, 0.16f}, {1.14f, y, cz}, "body");
        out.pair("box", {0.18f, 0.12f, 0.18f}, {1.14f, kTop + 0.06f, cz}, "dark");
        out.pair("box", {0.18f, 0.12f, 0.18f}, {1.14f, kTop + size.y - 0.06f, cz}, "dark");
    }
    add_doors(out, z - 0.5f * length, size.x - 0.2f, kTop + 0.12f, size.y - 0.24f);
    out.add("box", {0.6f, 0.22f, 0.01f}, {0.55f, kTop + 2.2f, z - 0.5f * length - 0.04f}, "white");
}

void add_tanker(PieceList& out, const TrailerSettings& t) {
    // With the middle 20 cm behind the trailer's own, the 1.4 m left over splits into 0.9 m in
    // front and 0.5 m behind.
    const float length = t.length_m - 1.4f;
    const float radius = 1.1f;
    const float z = -0.2f;
    // The centre is 10 cm less than a radius above the deck top, so the belly sinks that far
    // between the beams instead of balancing on them.
    const float y = kTop + 1.0f;
    const float crown = y + radius;
    out.add("tank", {2.0f * radius, length, 2.0f * radius}, {0.0f, y, z}, "body", kAlong);
    // Four hoops, the outer two 1.2 m in from the tank's ends, each 2 cm proud of the shell and
    // dropped from the far model. The saddle under each one stays at every distance.
    for (int i = 0; i < 4; ++i) {
        const float rz = z - 0.5f * length + 1.2f + static_cast<float>(i) * (length - 2.4f) / 3.0f;
        out.add("cylinder", {2.0f * radius + 0.04f, 0.1f, 2.0f * radius + 0.04f}, {0.0f, y, rz},
                "steel", kAlong)
            .lod = ModelPiece::Lod::Near;
        out.add("box", {1.5f, 0.32f, 0.3f}, {0.0f, kTop + 0.1f, rz}, "dark");
    }
    // The walkway along the top, its rails folded up, and the manholes it reaches.
    const float walk = length - 2.6f;
    out.add("box", {0.55f, 0.04f, walk}, {0.0f, crown + 0.02f, z}, "steel");
    // The posts stand on the same ends as the rail above them, since both are laid out from the
    // walkway's length.
    for (int i = 0; i < 4; ++i) {
        const float pz = z - 0.5f * walk + static_cast<float>(i) * walk / 3.0f;
        out.pair("cylinder", {0.03f, 0.45f, 0.03f}, {0.3f, crown + 0.25f, pz}, "alu");
    }
    out.pair("cylinder", {0.035f, walk, 0.035f}, {0.3f, crown + 0.47f, z}, "alu", kAlong);
    // Fixed distances from the tank's middle, which do not spread with its length as the hoops and
    // rail posts do.
    for (const float mz : {-3.2f, 0.0f, 3.2f}) {
        out.add("cylinder", {0.56f, 0.12f, 0.56f}, {0.0f, crown + 0.04f, z + mz}, "alu");
        out.add("cylinder", {0.2f, 0.06f, 0.2f}, {0.0f, crown + 0.12f, z + mz}, "steel");
    }
    // The ladder up the back, leaning on the rear dome.
    const float back = z - 0.5f * length;
    // 10 cm longer than the climb from deck top to crown, as the 8 degree tilt takes a little off
    // its height.
    out.add("ladder", {0.5f, crown - kTop + 0.1f, 0.05f},
            {0.55f, 0.5f * (kTop + crown), back - 0.2f}, "alu", {8.0f, 0.0f, 0.0f});
    // The discharge pipe and valves, the hose tubes along the sides, a cabinet, the placards.
    out.add("cylinder", {0.14f, 2.2f, 0.14f}, {0.0f, kTop - 0.2f, back + 0.6f}, "steel", kAlong);
    for (const float vx : {-0.35f, 0.35f})
        out.add("cylinder", {0.18f, 0.22f, 0.18f}, {vx, kTop - 0.2f, back - 0.2f}, "red", kAlong);
    out.pair("cylinder", {0.15f, 4.0f, 0.15f}, {0.95f, kTop - 0.22f, z + 1.0f}, "steel", kAlong);
    out.add("box", {0.5f, 0.6f, 1.2f}, {-0.95f, kTop - 0.45f, back + 2.6f}, "alu");
    out.add("box", {0.4f, 0.3f, 0.01f}, {0.0f, y, back - 0.02f}, "amber");
    out.pair("box", {0.01f, 0.3f, 0.4f}, {radius + 0.01f, y, z + 0.3f * length}, "amber");
}

void add_flatbed(PieceList& out, const TrailerSettings& t) {
    const float half = 0.5f * t.length_m;
    out.tint("box", {2.44f, 0.07f, t.length_m - 0.1f}, {0.0f, kTop + 0.035f, 0.0f}, kWood);
    for (const float x : {0.3f, 0.9f})
        out.tint("box", {0.015f, 0.004f, t.length_m - 0.1f}, {x, kTop + 0.071f, 0.0f}, kDarkWood)
            .mirror_x = true;
    // The rails' tops 5 mm under the deck's, the headboard's posts 5 mm inside its edge: no
    // face of one colour lies flush on one of another.
    out.pair("box", {0.08f, 0.22f, t.length_m}, {1.22f, kTop - 0.045f, 0.0f}, "body");
    for (float z = -half + 0.6f; z < half - 0.3f; z += 1.2f)
        out.pair("box", {0.05f, 0.12f, 0.08f}, {1.27f, kTop - 0.05f, z}, "dark");
    // The headboard: a framed mesh.
    const float hz = half - 0.15f;
    out.pair("box", {0.1f, 1.45f, 0.1f}, {1.165f, kTop + 0.72f, hz}, "body");
    out.add("box", {2.44f, 0.1f, 0.1f}, {0.0f, kTop + 1.45f, hz}, "body");
    out.add("grille", {2.24f, 1.35f, 0.04f}, {0.0f, kTop + 0.72f, hz}, "steel");
    // Three loads, each strapped down twice with ratchet straps.
    for (int i = 0; i < 3; ++i) {
        const float z = -half + 2.2f + static_cast<float>(i) * (t.length_m - 4.6f) / 2.0f;
        const float h = i == 1 ? 1.5f : (i == 0 ? 1.3f : 1.1f);
        const float y = kTop + 0.07f + 0.5f * h;
        if (i == 1) {
            // A pallet under a tarpaulin.
            out.tint("box", {2.2f, 0.14f, 2.5f}, {0.0f, kTop + 0.14f, z}, kDarkWood);
            out.tint("bevel_box", {2.2f, h - 0.14f, 2.5f}, {0.0f, y + 0.07f, z},
                     {0.14f, 0.36f, 0.22f});
        } else {
            out.tint("box", {2.16f, h, 2.56f}, {0.0f, y, z}, kWood);
            // The battens and corner posts stop a centimetre short of the crate's top and
            // bottom, which would otherwise flicker between the two woods.
            for (const float by : {y - 0.5f * h + 0.07f, y + 0.5f * h - 0.07f})
                out.tint("box", {2.2f, 0.12f, 2.6f}, {0.0f, by, z}, kDarkWood);
            for (const float cz : {z - 1.25f, z + 1.25f})
                out.tint("box", {0.1f, h - 0.02f, 0.1f}, {1.06f, y, cz}, kDarkWood).mirror_x = true;
        }
        for (const float sz : {z - 0.7f, z + 0.7f}) {
            out.tint("box", {2.26f, 0.012f, 0.05f}, {0.0f, kTop + 0.07f + h + 0.006f, sz}, kStrap);
            out.tint("box", {0.012f, h + 0.1f, 0.05f}, {1.13f, kTop + 0.02f + 0.5f * h, sz}, kStrap)
                .mirror_x = true;
            out.pair("box", {0.04f, 0.12f, 0.07f}, {1.15f, kTop + 0.35f, sz}, "steel");
        }
    }
}

void add_box_body(PieceList& out, const TrailerSettings& t) {
    const float length = t.length_m - 0.25f;
    const float z = -0.1f;
    const float height = 2.75f;
    const float y = kTop + 0.05f + 0.5f * height;
    const float front = z + 0.5f * length;
    const float back = z - 0.5f * length;
    out.add("bevel_box", {2.55f, height, length}, {0.0f, y, z}, "body");
    for (const float ry : {kTop + 0.12f, kTop + height - 0.02f})
        out.pair("box", {0.04f, 0.12f, length - 0.02f}, {1.28f, ry, z}, "alu");
    for (float sz = back + 1.2f; sz < front - 0.5f; sz += 1.2f) {
        ModelPiece& seam =
            out.tint("box", {0.012f, height - 0.3f, 0.05f}, {1.277f, y, sz}, {0.8f, 0.81f, 0.83f});
        seam.mirror_x = true;
        seam.lod = ModelPiece::Lod::Near;
    }
    out.tint("box", {0.012f, 0.3f, length - 0.8f}, {1.28f, kTop + 1.0f, z}, {0.92f, 0.48f, 0.08f})
        .mirror_x = true;
    // The cooling unit on the front wall, its fan grille and maker's band, and its fuel tank.
    const glm::vec3 unit{2.0f, 1.3f, 0.45f};
    const float uy = kTop + height - 0.75f;
    out.tint("bevel_box", unit, {0.0f, uy, front + 0.5f * unit.z}, {0.9f, 0.91f, 0.93f});
    out.add("grille", {1.5f, 0.8f, 0.05f}, {0.0f, uy - 0.1f, front + unit.z + 0.02f}, "plastic");
    out.tint("box", {1.9f, 0.12f, 0.02f}, {0.0f, uy + 0.5f, front + unit.z + 0.01f},
             {0.1f, 0.3f, 0.72f});
    out.add("box", {0.8f, 0.4f, 0.5f}, {-0.8f, kTop - 0.35f, front - 4.0f}, "alu");
    // The rails and corner posts end a centimetre short of the body's faces (flush, two
    // colours flicker).
    out.pair("box", {0.08f, height - 0.02f, 0.08f}, {1.26f, y, back}, "alu");
    out.pair("bevel_box", {0.08f, 0.08f, 0.03f}, {1.15f, kTop + height - 0.1f, back - 0.02f},
             "tail_lamp");
    add_doors(out, back, 2.4f, kTop + 0.15f, height - 0.25f);
}

// A car of colour `paint` standing on a deck at height `deck` with its middle at `z`.
void add_car(PieceList& out, float deck, float z, glm::vec3 paint) {
    // 3.9 m long: on decks 4 m apart, cars a touch longer would overlap and flicker.
    out.tint("bevel_box", {1.76f, 0.55f, 3.9f}, {0.0f, deck + 0.56f, z}, paint);
    // The cabin: windows all round under a painted roof, set back from the bonnet.
    out.add("bevel_box", {1.5f, 0.4f, 1.85f}, {0.0f, deck + 1.02f, z - 0.35f}, "glass");
    out.tint("bevel_box", {1.54f, 0.1f, 1.6f}, {0.0f, deck + 1.25f, z - 0.4f}, paint);
    // Far away the cars are their bodies and cabins only.
    for (const float wz : {z - 1.3f, z + 1.3f}) {
        ModelPiece& wheel = out.pair("cylinder", {0.62f, 0.2f, 0.62f}, {0.78f, deck + 0.31f, wz},
                                     "rubber", {0.0f, 0.0f, 90.0f});
        wheel.segments = 8;
        wheel.lod = ModelPiece::Lod::Near;
    }
    out.pair("box", {0.32f, 0.1f, 0.02f}, {0.58f, deck + 0.64f, z + 1.955f}, "white");
    out.pair("box", {0.28f, 0.08f, 0.02f}, {0.6f, deck + 0.66f, z - 1.955f}, "red");
}

void add_car_carrier(PieceList& out, const TrailerSettings& t) {
    const float half = 0.5f * t.length_m;
    const float upper = kTop + 1.95f;
    out.add("box", {2.5f, 0.06f, t.length_m - 0.6f}, {0.0f, kTop + 0.03f, -0.3f}, "steel");
    out.add("box", {2.5f, 0.08f, t.length_m - 2.0f}, {0.0f, upper, -0.6f}, "steel");
    // The side beams end, and the posts stand, a little inside the decks' faces: flush faces
    // of two colours flicker.
    out.pair("box", {0.08f, 0.2f, t.length_m - 2.02f}, {1.22f, upper + 0.12f, -0.6f}, "body");
    out.pair("box", {0.08f, 0.2f, t.length_m - 0.62f}, {1.22f, kTop + 0.05f, -0.3f}, "body");
    for (float z = -half + 0.5f; z < half - 1.4f; z += 2.2f)
        out.pair("box", {0.1f, upper - kTop - 0.02f, 0.12f}, {1.195f, 0.5f * (kTop + upper), z},
                 "body");
    out.pair("box", {0.4f, 0.04f, 1.6f}, {0.7f, kTop - 0.2f, -half - 0.1f}, "steel",
             {-15.0f, 0.0f, 0.0f});
    constexpr std::array<glm::vec3, 6> paints = {
        glm::vec3{0.8f, 0.08f, 0.07f},  glm::vec3{0.1f, 0.32f, 0.75f},
        glm::vec3{0.95f, 0.78f, 0.1f},  glm::vec3{0.92f, 0.92f, 0.9f},
        glm::vec3{0.08f, 0.08f, 0.09f}, glm::vec3{0.15f, 0.55f, 0.25f}};
    for (int i = 0; i < 6; ++i) {
        const float step = (t.length_m - 2.0f) / 3.0f;
        const bool top = i >= 3;
        const float z = -half + 2.3f + static_cast<float>(i % 3) * step - (top ? 0.5f : 0.0f);
        add_car(out, top ? upper + 0.04f : kTop + 0.06f, z, paints[static_cast<std::size_t>(i)]);
    }
}

void add_logs(PieceList& out, const TrailerSettings& t) {
    const float half = 0.5f * t.length_m;
    for (int i = 0; i < 4; ++i) {
        const float z = -half + 1.0f + static_cast<float>(i) * (t.length_m - 2.0f) / 3.0f;
        out.add("box", {2.5f, 0.16f, 0.2f}, {0.0f, kTop + 0.08f, z}, "dark");
        // The stakes stand 5 mm inside the bolster's ends, not flush with them.
        out.pair("box", {0.1f, 1.9f, 0.1f}, {1.195f, kTop + 1.1f, z}, "steel");
    }
    // A pyramid of logs, each a little different in girth, length and bark.
    struct Log {
        float x, y, diameter, length;
    };
    const float base = kTop + 0.16f;
    const Log logs[] = {
        {-0.86f, 0.29f, 0.58f, -0.2f}, {-0.29f, 0.28f, 0.56f, 0.1f}, {0.28f, 0.3f, 0.6f, 0.0f},
        {0.86f, 0.28f, 0.56f, -0.3f},  {-0.57f, 0.79f, 0.56f, 0.2f}, {0.0f, 0.8f, 0.58f, -0.1f},
        {0.57f, 0.78f, 0.54f, 0.1f},   {-0.28f, 1.27f, 0.54f, 0.0f}, {0.29f, 1.28f, 0.56f, -0.2f}};
    for (std::size_t i = 0; i < std::size(logs); ++i) {
        const Log& l = logs[i];
        const float length = t.length_m - 0.8f + l.length;
        const float shade = 0.9f + 0.05f * static_cast<float>(i % 3);
        const glm::vec3 bark = glm::vec3{0.42f, 0.3f, 0.19f} * shade;
        const glm::vec3 at{l.x, base + l.y, 0.5f * l.length};
        out.tint("cylinder", {l.diameter, length, l.diameter}, at, bark, kAlong).segments = 10;
        for (const float end : {-1.0f, 1.0f}) {
            ModelPiece& cut = out.tint("cylinder", {l.diameter - 0.06f, 0.02f, l.diameter - 0.06f},
                                       at + glm::vec3(0.0f, 0.0f, end * 0.5f * length),
                                       {0.82f, 0.66f, 0.42f}, kAlong);
            cut.segments = 8;
            cut.lod = ModelPiece::Lod::Near;
        }
    }
    for (const float z : {-2.5f, 2.5f})
        out.add("box", {2.3f, 0.03f, 0.04f}, {0.0f, base + 1.57f, z}, "steel");
}

}  // namespace

// A number that matches no kind adds nothing, leaving a bare chassis. A new kind needs its own
// case here.
void add_trailer_load(PieceList& out, const TrailerSettings& t, int kind) {
    switch (static_cast<TrailerKind>(kind)) {
        case TrailerKind::Container:
            add_container(out, t);
            break;
        case TrailerKind::Tanker:
            add_tanker(out, t);
            break;
        case TrailerKind::Flatbed:
            add_flatbed(out, t);
            break;
        case TrailerKind::Box:
            add_box_body(out, t);
            break;
        case TrailerKind::CarCarrier:
            add_car_carrier(out, t);
            break;
        case TrailerKind::Log:
            add_logs(out, t);
            break;
    }
}

}  // namespace hr
