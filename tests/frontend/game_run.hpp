#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/game.hpp"
#include "app/game_console.hpp"
#include "state/progress.hpp"
#include "support/temp_dir.hpp"

namespace hr::test {

// The real game on the real assets with a fresh data folder, driven through the QA console.
struct GameRun {
    TempDir dir;
    std::ostringstream out;
    std::unique_ptr<Game> game;
    std::unique_ptr<QaConsole> console;

    struct Setup {
        std::string scene;                          // empty: from the consent gate
        std::string consent = "ok";                 // --consent
        int memory_mb = 8000;                       // --device-memory
        std::function<void(SettingsStore&)> store;  // written before the first scene opens
        int first_frames = 0;                       // run before the test looks
        std::string data_dir;                       // empty: a fresh folder of its own
    };
    GameRun() : GameRun(Setup{}) {}
    explicit GameRun(const Setup& s) {
        reset_all_flags();
        Options o;
        o.headless = true;
        o.assets = HR_ASSETS_DIR;
        o.data_dir = s.data_dir.empty() ? dir.path.string() : s.data_dir;
        o.scene = s.scene;
        o.consent = s.consent;
        o.device_memory_mb = s.memory_mb;
        game = std::make_unique<Game>(o, "haulroad");
        if (s.store) s.store(game->store());
        if (!game->open_first_scene()) throw std::runtime_error("the first scene did not open");
        console = make_game_console(*game, out);
        if (s.first_frames > 0) frames(s.first_frames);
    }
    ~GameRun() { reset_all_flags(); }

    // Runs the commands and returns the last line printed (a state, when the script ends in one).
    nlohmann::json run(const std::string& script) {
        out.str("");
        std::istringstream in(script);
        console->run(in);
        std::istringstream lines(out.str());
        std::string line, last;
        while (std::getline(lines, line)) {
            if (line.empty()) continue;
            last = line;
            if (nlohmann::json::parse(line).contains("error")) errors.push_back(line);
        }
        return last.empty() ? nlohmann::json() : nlohmann::json::parse(last);
    }
    nlohmann::json state() { return run("state\n"); }
    nlohmann::json menu() { return state()["fields"]["Main_Manager"]; }
    std::string scene() { return game->engine().active_name(); }
    void seconds(double s) { console->execute("wait " + std::to_string(s)); }
    void frames(int n) { console->execute("frames " + std::to_string(n)); }
    void press(const std::string& handler) { console->execute("press " + handler); }

    std::vector<std::string> errors;  // console error lines
};

inline nlohmann::json all_shown(bool v, int n = 14) {
    nlohmann::json a = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
        a.push_back(v);
    return a;
}

// Scenes given as text, in build order, that place the game's own prefabs (assets/prefabs/).
inline SceneLibrary with_game_prefabs(
    std::initializer_list<std::pair<std::string, std::string>> scenes) {
    SceneLibrary lib = SceneLibrary::from_folder(std::filesystem::path(HR_ASSETS_DIR) / "scenes");
    std::vector<std::string> build;
    for (auto& [name, text] : scenes) {
        build.push_back(name);
        lib.add_text(name, text);
    }
    lib.set_build_list(build);
    return lib;
}

}  // namespace hr::test
