/*
 * Runs a headless game from text commands and answers in JSON, one value a line. Each line read by
 * run goes to execute, which splits it into words, checks the arguments and acts on the game; a
 * name it does not know itself is looked up among the added commands. The built-in commands move
 * game time only through advance_frames, in fixed steps, so a script's timing does not depend on
 * the machine's speed. The state command collects a snapshot of the scene, store, flags, audio and
 * device and then lets the added sections write their parts. Once ended_ is set, no further line
 * is run.
 */
#include "app/qa_console.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

#include "app/game.hpp"
#include "engine/scene_object.hpp"
#include "engine/ui_input.hpp"
#include "state/progress.hpp"

namespace hr {

using nlohmann::json;

namespace {

// Words are parted by any run of whitespace and there is no quoting, so an argument cannot hold a
// space. A blank line gives no words, which execute has to test before it looks at the first one.
std::vector<std::string> split(const std::string& line) {
    std::istringstream ss(line);
    std::vector<std::string> words;
    std::string w;
    while (ss >> w)
        words.push_back(w);
    return words;
}

// The range of T is part of the check: for the 32-bit value of "store", 2147483648 fails as out of
// range instead of wrapping to a negative number.
template <class T>
bool parse_whole(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// The longest run `wait` and `frames` may ask for: a day of game time.
constexpr double kMaxWaitSeconds = 86'400;
// A day at 60 frames a second: 5,184,000 frames.
constexpr long long kMaxFrames = 86'400LL * 60;

// Settings keys are the game's own short names; a key typed at the console is held to the same,
// so a stray byte cannot become a key that every later run has to carry.
constexpr std::size_t kMaxKeyLength = 64;
// Accepts 1 to 64 bytes from space (0x20) to tilde (0x7e), which leaves out control characters and
// every byte of a multi-byte UTF-8 character. The cast makes bytes above 0x7f compare as 128 to
// 255 whether or not char is signed.
bool plain_key(const std::string& key) {
    if (key.empty() || key.size() > kMaxKeyLength) return false;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e) return false;
    }
    return true;
}

// Console output is JSON, and JSON text is UTF-8. What is written here may hold bytes that are
// not (a console line, a key kept by an earlier run, a path, a file's parse error): they are
// written as U+FFFD instead of ending the run.
std::string json_line(const json& j) {
    // An indent of -1 puts the whole value on one line, and line breaks inside strings are
    // escaped, so a reader can take one line as one answer.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// std::stod throws when there is no number or it is out of range, and it accepts "inf" and "nan",
// hence both the catch and the isfinite test. For "1.5s" it reads 3 of 4 characters, so used
// differs from the size and the text is refused. After a failure out may already have been
// overwritten.
bool parse_real(const std::string& s, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (const std::exception&) {
        return false;
    }
}

// Why a press or hold found nothing to press: no such button, or what covers it.
std::string press_refusal(const UiPress& p, const std::string& handler) {
    if (!p.button) return "no shown button is bound to '" + handler + "'";
    std::string what = "the button bound to '" + handler + "' ('" + p.button->name() + "')";
    if (!p.cover) return what + " takes no press";
    return what + " is covered by '" + p.cover->name() + "'";
}

// Reads args[0] and args[1] unchecked, so the caller must have made sure of two arguments. Points
// on the layout's far edges still count as inside, and out is written only on success.
bool parse_layout_point(const std::vector<std::string>& args, glm::vec2& out) {
    double x = 0, y = 0;
    if (!parse_real(args[0], x) || !parse_real(args[1], y)) return false;
    if (x < 0 || y < 0 || x > kReferenceScreen.x || y > kReferenceScreen.y) return false;
    out = {static_cast<float>(x), static_cast<float>(y)};
    return true;
}

std::optional<UiKey> ui_key_named(const std::string& name) {
    static const std::pair<const char*, UiKey> names[] = {
        {"Right", UiKey::Right}, {"Left", UiKey::Left},     {"Up", UiKey::Up},
        {"Down", UiKey::Down},   {"Enter", UiKey::Confirm}, {"Escape", UiKey::Back},
    };
    for (const auto& [n, k] : names) {
        if (name == n) return k;
    }
    return std::nullopt;
}

}  // namespace

// Classes are counted in a first pass because the key depends on the total: a class that appears
// once goes by its name alone, and one that appears twice gets "Class@object" for both, the first
// one included. Components without fields are left out.
json describe_fields(const Scene& scene) {
    std::map<std::string, int> count;
    for (auto& c : scene.components())
        ++count[c->class_info().name];
    json out = json::object();
    for (auto& c : scene.components()) {
        const ClassInfo& info = c->class_info();
        if (info.fields.empty()) continue;
        json f = json::object();
        for (const FieldInfo& fi : info.fields)
            f[fi.name] = fi.dump(*c);
        const std::string key =
            count[info.name] > 1 ? info.name + "@" + c->object().name() : info.name;
        out[key] = std::move(f);
    }
    return out;
}

// Keyed by the field's name alone, so where two components have a label field of the same name the
// later one's text is kept. A label field that points at no widget is listed as null, which tells
// it from an empty text.
json describe_labels(const Scene& scene) {
    json out = json::object();
    for (auto& c : scene.components()) {
        for (const FieldInfo& fi : c->class_info().fields) {
            if (!fi.label) continue;
            const Widget* w = fi.label(*c);
            out[fi.name] = w ? json(w->text) : json(nullptr);
        }
    }
    return out;
}

QaConsole::QaConsole(Game& game, std::ostream& out) : game_(&game), out_(&out) {}

void QaConsole::error(const std::string& what) {
    *out_ << json_line(json{{"error", what}}) << '\n';
}

// Quitting is tested before each frame, so a long run stops at the frame in which the game asks to
// quit; a count of 0 runs none.
void QaConsole::advance_frames(long long n) {
    for (long long i = 0; i < n && !game_->device().quit_requested(); ++i)
        game_->headless_loop().frame(kHeadlessFrameNs);
}

json QaConsole::state() {
    Engine& e = game_->engine();
    json s;
    Scene* scene = e.active_scene();
    s["scene"] = scene ? json(scene->name()) : json(nullptr);
    s["build_index"] = e.active_build_index();
    s["time"] = e.clock().now_seconds();
    s["frame"] = e.clock().frame();
    s["time_scale"] = e.clock().time_scale();
    s["fields"] = scene ? describe_fields(*scene) : json::object();
    s["labels"] = scene ? describe_labels(*scene) : json::object();
    s["routines"] = scene ? json(scene->routines().running_names()) : json::array();
    json store = json::object();
    for (auto& [k, v] : game_->store().entries())
        store[k] = v;
    s["store"] = std::move(store);
    json flags = json::object();
    for (auto& f : all_flags())
        flags[f.name] = f.flag->load();
    s["flags"] = std::move(flags);
    s["master_volume"] = game_->audio().master_volume();
    const QualitySettings& q = game_->device().quality();
    s["quality"] = {{"resolution_factor", q.resolution_factor},
                    {"texture_limit", q.texture_limit},
                    {"anisotropic", q.anisotropic}};
    s["screen_sleep"] = game_->device().sleep_timeout() == SleepTimeout::Never ? "never" : "system";
    s["device_memory_mb"] = game_->device().memory_mb();
    s["opened_urls"] = game_->device().opened_urls();
    s["quit"] = game_->device().quit_requested();
    // Sections run after the built-in parts are filled in, so they can read or replace those. The
    // log comes after them, so a "log" key written by a section would be overwritten.
    for (auto& section : sections_)
        section(s);
    json log = json::array();
    for (auto& line : game_->log().drain()) {
        log.push_back(
            {{"level", line.level == Log::Level::Error ? "error" : "debug"}, {"text", line.text}});
    }
    s["log"] = std::move(log);
    return s;
}

// The result says whether the run goes on, not whether the command worked: a refused command
// prints its error and still returns true.
bool QaConsole::execute(const std::string& line) {
    if (ended_) return false;
    const Args words = split(line);
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& cmd = words[0];
    const Args args(words.begin() + 1, words.end());
    // Prints the error itself, so a caller whose count is wrong only has to return.
    auto want = [&](std::size_t n) {
        if (args.size() == n) return true;
        error("'" + cmd + "' takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s"));
        return false;
    };

    if (cmd == "frames") {
        long long n = 0;
        if (!want(1)) return true;
        if (!parse_whole(args[0], n) || n < 0 || n > kMaxFrames) {
            error("'frames' needs a whole number of frames from 0 to " +
                  std::to_string(kMaxFrames) + " (a day)");
            return true;
        }
        advance_frames(n);
    } else if (cmd == "wait") {
        double secs = 0;
        if (!want(1)) return true;
        if (!parse_real(args[0], secs) || secs < 0 || secs > kMaxWaitSeconds) {
            error("'wait' needs a number of seconds from 0 to 86400");
            return true;
        }
        const Nanos ns = seconds_to_nanos(secs);
        // Rounds up to whole frames: exactly two frames' worth of time runs 2, one nanosecond more
        // runs 3, and 0 runs none.
        advance_frames((ns + kHeadlessFrameNs - 1) / kHeadlessFrameNs);
    } else if (cmd == "press") {
        if (!want(1)) return true;
        const UiPress p = game_->engine().press(args[0]);
        if (!p) error(press_refusal(p, args[0]));
    } else if (cmd == "down" || cmd == "up") {
        if (!want(1)) return true;
        const UiPress p = game_->engine().hold(args[0], cmd == "down");
        if (!p) error(press_refusal(p, args[0]));
    } else if (cmd == "tap") {
        glm::vec2 at{0.0f};
        if (!want(2)) return true;
        if (!parse_layout_point(args, at)) {
            error("'tap' needs a point X Y of the 1920x1080 layout, in pixels");
            return true;
        }
        game_->engine().tap(at);
    } else if (cmd == "key") {
        if (!want(1)) return true;
        // Handled ahead of ui_key_named, whose table has no L and would have it refused.
        if (args[0] == "L") {
            // The headlights key, read by the truck in the next frame as the keyboard's L is.
            game_->input().lights_key = true;
            return true;
        }
        const std::optional<UiKey> k = ui_key_named(args[0]);
        if (!k) {
            error("'key' takes Right, Left, Up, Down, Enter, Escape or L");
            return true;
        }
        if (!game_->engine().key(*k)) error("keys drive here: nothing on the screen to move to");
    } else if (cmd == "store") {
        std::int32_t v = 0;
        if (!want(2)) return true;
        if (!plain_key(args[0])) {
            error("'store' needs a key of 1 to " + std::to_string(kMaxKeyLength) +
                  " printable ASCII characters");
            return true;
        }
        if (!parse_whole(args[1], v)) {
            error("'store' needs a whole number from -2147483648 to 2147483647");
            return true;
        }
        game_->store().set_int(args[0], v);
    } else if (cmd == "state") {
        if (!want(0)) return true;
        *out_ << json_line(state()) << '\n';
    } else if (cmd == "quit") {
        if (!want(0)) return true;
        ended_ = true;
    } else if (auto it = commands_.find(cmd); it != commands_.end()) {
        // Reached only when no built-in name matched, so a command added under a name such as
        // "state" never runs. It gets the words after its name and has to check their number
        // itself.
        std::string err = it->second(args);
        if (!err.empty()) error(err);
    } else {
        error("unknown command '" + cmd + "'");
    }
    out_->flush();
    // The game may have asked to quit during the command, for instance in one of its frames; that
    // ends the run just as "quit" does.
    if (game_->device().quit_requested()) ended_ = true;
    return !ended_;
}

void QaConsole::run(std::istream& in) {
    std::string line;
    // ended_ is tested before the read, so the lines after a quit are left in the stream.
    while (!ended_ && std::getline(in, line))
        execute(line);
}

}  // namespace hr
