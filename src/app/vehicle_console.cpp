/*
 * Adds commands and state sections for driving to the QA console. The commands only set things up:
 * "drive" stores an input in the game and "hitch" asks the proving ground for trailers, while the
 * section reports on the truck and the camera. The active scene is looked up at each call instead
 * of being kept, so a scene change leaves no stale pointer here. The lambdas hold the game by
 * reference, so it must outlive the console.
 */
#include "app/vehicle_console.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "app/game.hpp"
#include "app/qa_console.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "vehicle/cameras.hpp"
#include "vehicle/proving_ground.hpp"
#include "vehicle/trailer.hpp"
#include "vehicle/truck.hpp"

namespace hr {

namespace {

bool parse_unit(const std::string& text, float& out) {
    // std::from_chars for float: whole text, finite, within -1..1.
    const char* end = text.data() + text.size();
    // For "0.5x" p is left on the x, so the text is refused although 0.5 was read.
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out) && out >= -1.0f && out <= 1.0f;
}

// Returns the first T on a shown object, or failing that the first T in the scene, so a hidden
// truck is still reported. Null means there is no scene or no T in it. The scene keeps ownership.
template <class T>
T* first_shown(Scene* scene) {
    if (!scene) return nullptr;
    T* fallback = nullptr;
    for (const auto& c : scene->components()) {
        if (auto* t = dynamic_cast<T*>(c.get())) {
            if (t->object().shown()) return t;
            if (!fallback) fallback = t;
        }
    }
    return fallback;
}

}  // namespace

void add_vehicle_console(QaConsole& console, Game& game) {
    console.add_command("drive", [&game](const QaConsole::Args& a) -> std::string {
        if (a.size() == 1 && a[0] == "off") {
            game.input().scripted.reset();
            return {};
        }
        if (a.size() != 3) return "drive needs THROTTLE STEER BRAKE, or off";
        float t = 0, s = 0, b = 0;
        if (!parse_unit(a[0], t) || !parse_unit(a[1], s) || !parse_unit(a[2], b)) {
            return "drive: each value must be a number from -1 to 1";
        }
        // The command's order is throttle, steer, brake but the struct is filled as throttle,
        // brake, steer: "drive 1 -0.5 0" becomes {1, 0, -0.5}.
        game.input().scripted = DriveInput{t, b, s};
        return {};
    });
    console.add_command("hitch", [&game](const QaConsole::Args& a) -> std::string {
        if (a.size() != 2) return "hitch needs KIND (0-5) and 1 or 2";
        auto* ground = first_shown<ProvingGround>(game.engine().active_scene());
        if (!ground) return "hitch works in the proving ground only";
        int kind = -1, count = 0;
        auto [p1, e1] = std::from_chars(a[0].data(), a[0].data() + a[0].size(), kind);
        auto [p2, e2] = std::from_chars(a[1].data(), a[1].data() + a[1].size(), count);
        const bool whole = e1 == std::errc() && e2 == std::errc() &&
                           p1 == a[0].data() + a[0].size() && p2 == a[1].data() + a[1].size();
        // Testing whole first keeps a half-read number such as "2x" from reaching the proving
        // ground, whose own refusal of a kind or count gets the same message.
        if (!whole || !ground->hitch(kind, count)) return "hitch needs KIND (0-5) and 1 or 2";
        return {};
    });
    console.add_section([&game](nlohmann::json& state) {
        Scene* scene = game.engine().active_scene();
        if (auto* truck = first_shown<Truck>(scene)) {
            const glm::vec3 p = truck->object().world_position();
            int hitched = 0;
            float worst_gap = 0.0f;
            // The gap reported is the largest in the train: 0.01 and 0.04 give 0.04. Without
            // trailers both the count and the gap are 0.
            for (const Trailer* t : truck->train()) {
                ++hitched;
                worst_gap = std::max(worst_gap, t->hitch_error_m());
            }
            state["truck"] = {{"position", {p.x, p.y, p.z}},
                              {"speed_kmh", truck->speed_kmh()},
                              {"engine_running", truck->engine_running()},
                              {"kinematic", truck->kinematic()},
                              {"gear", truck->gear()},
                              {"rpm", truck->engine_rpm()},
                              {"trailers", hitched},
                              {"hitch_gap_m", worst_gap}};
        } else {
            // Null rather than a missing key, so a reader finds "truck" in the state of every
            // scene; "camera" follows the same rule.
            state["truck"] = nullptr;
        }
        if (auto* cam = first_shown<ChaseCamera>(scene)) {
            state["camera"] = {{"pitch", cam->pitch_deg},
                               {"distance", cam->distance},
                               {"height", cam->height},
                               {"adjustment", cam->distance_adjustment},
                               {"largest_distance", cam->max_distance}};
        } else {
            state["camera"] = nullptr;
        }
    });
}

}  // namespace hr
