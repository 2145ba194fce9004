#include "fuzz/fuzz_targets.hpp"

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.hpp"
#include "app/game_console.hpp"

namespace hr::fuzz {

namespace fs = std::filesystem;

fs::path assets_dir() {
    return HR_ASSETS_DIR;
}

namespace {

// A game whose assets folder is the game's own but for its scenes: one scene, "Fuzz", whose
// file each case writes. The game's prefabs, trucks, trailers and config are linked in.
class SceneRig {
  public:
    SceneRig() {
        std::string name = (fs::temp_directory_path() / "haulroad-fuzz-XXXXXX").string();
        if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder for the fuzzer");
        dir_ = name;
        fs::create_directories(dir_ / "assets" / "scenes");
        for (const char* linked : {"prefabs", "trucks", "trailers", "config.json"})
            fs::create_symlink(assets_dir() / linked, dir_ / "assets" / linked);
        std::ofstream(dir_ / "assets" / "scenes" / "build.json") << R"({"scenes": ["Fuzz"]})";
        write("{}");
        Options o;
        o.headless = true;
        o.assets = (dir_ / "assets").string();
        o.data_dir = (dir_ / "data").string();
        o.consent = "ok";
        game_ = std::make_unique<Game>(o, "haulroad");
    }
    ~SceneRig() {
        game_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    SceneRig(const SceneRig&) = delete;
    SceneRig& operator=(const SceneRig&) = delete;

    void run(std::string_view text) {
        write(text);
        if (!game_->engine().open("Fuzz")) return;
        for (int i = 0; i < 2; ++i)
            game_->headless_loop().frame(kHeadlessFrameNs);
        game_->log().drain();
    }

  private:
    void write(std::string_view text) {
        std::ofstream(dir_ / "assets" / "scenes" / "Fuzz.json", std::ios::binary | std::ios::trunc)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    fs::path dir_;
    std::unique_ptr<Game> game_;
};

// The headless game from `scene` (empty: the consent gate), with its console writing to
// nowhere.
class ConsoleRig {
  public:
    explicit ConsoleRig(std::string scene) : scene_(std::move(scene)) { start(); }
    ~ConsoleRig() {
        console_.reset();
        game_.reset();
        std::error_code ec;
        fs::remove_all(data_, ec);
    }
    ConsoleRig(const ConsoleRig&) = delete;
    ConsoleRig& operator=(const ConsoleRig&) = delete;

    void run(std::string_view line) {
        if (!console_->execute(held_to_a_second(line))) {
            if (game_->device().quit_requested()) {
                start();
            } else {
                console_ = make_game_console(*game_, out_);
            }
        }
        out_.str("");
        game_->log().drain();
    }

  private:
    void start() {
        console_.reset();
        game_.reset();
        if (data_.empty()) {
            std::string name = (fs::temp_directory_path() / "haulroad-fuzz-XXXXXX").string();
            if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder");
            data_ = name;
        }
        Options o;
        o.headless = true;
        o.assets = assets_dir().string();
        o.data_dir = data_.string();
        o.consent = "ok";
        o.scene = scene_;
        game_ = std::make_unique<Game>(o, "haulroad");
        game_->store().set_int("Level", 1);
        game_->open_first_scene();
        console_ = make_game_console(*game_, out_);
    }

    // "frames N" and "wait S" past a second of game time run a second (60 frames) instead.
    // Read as the console reads a number of seconds (strtod: "+5", "1e3", "inf" too), so that
    // nothing it would take as a long wait slips through.
    static std::string held_to_a_second(std::string_view line) {
        std::istringstream words{std::string(line)};
        std::string command, count, rest;
        if (!(words >> command >> count) || (command != "frames" && command != "wait"))
            return std::string(line);
        char* end = nullptr;
        const double value = std::strtod(count.c_str(), &end);
        const double cap = command == "wait" ? 1.0 : 60.0;
        if (end == count.c_str() || value <= cap || std::isnan(value)) return std::string(line);
        std::getline(words, rest);
        return command + (command == "wait" ? " 1" : " 60") + rest;
    }

    std::string scene_;
    fs::path data_;
    std::ostringstream out_;
    std::unique_ptr<Game> game_;
    std::unique_ptr<QaConsole> console_;
};

}  // namespace

void scene_file(std::string_view text) {
    static SceneRig rig;
    rig.run(text);
}

void console_line(std::string_view line) {
    static ConsoleRig rig("");
    rig.run(line);
}

void console_line_driving(std::string_view line) {
    static ConsoleRig rig("GamePlay");
    rig.run(line);
}

}  // namespace hr::fuzz
