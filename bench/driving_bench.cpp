// The driving scene: loading "GamePlay" (the world's terrain, roads and scenery, the level, the
// rig, physics), and one headless frame of it with physics and every controller, a road train on
// its way along the last level's route under the autopilot.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/game.hpp"
#include "app/game_console.hpp"
#include "engine/settings_store.hpp"
#include "state/progress.hpp"

namespace hr {
namespace {

struct DrivingGame {
    std::filesystem::path dir;
    std::unique_ptr<Game> game;
    std::ostringstream out;
    std::unique_ptr<QaConsole> console;

    DrivingGame(int level, int mode) {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "haulroad-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        Options o;
        o.headless = true;
        o.assets = HR_ASSETS_DIR;
        o.data_dir = dir.string();
        o.scene = "MainMenu";
        game = std::make_unique<Game>(o, "haulroad");
        game->store().set_int(keys::Level, level);
        game->store().set_int(keys::DoubleModeCheck, mode);
        console = make_game_console(*game, out);
    }
    ~DrivingGame() {
        console.reset();
        game.reset();
        std::filesystem::remove_all(dir);
    }
};

void BM_LoadGamePlay(benchmark::State& state) {
    DrivingGame g(15, 1);
    for (auto _ : state) {
        if (!g.game->engine().open("GamePlay")) state.SkipWithError("GamePlay did not load");
        g.game->headless_loop().frame(kHeadlessFrameNs);  // the starts: set-up, truck, routes
    }
    state.SetLabel("level 15, two trailers: build, activate, first frame");
}
BENCHMARK(BM_LoadGamePlay)->Unit(benchmark::kMillisecond);

void BM_GamePlayFrame(benchmark::State& state) {
    DrivingGame g(15, 1);
    if (!g.game->engine().open("GamePlay")) state.SkipWithError("GamePlay did not load");
    g.console->execute("frames 2");
    g.console->execute("autopilot on");
    g.console->execute("wait 40");
    for (auto _ : state)
        g.game->headless_loop().frame(kHeadlessFrameNs);
    g.out.str("");
    g.console->execute("state");
    const std::string s = g.out.str();
    state.SetLabel(s.find("\"on\":true") != std::string::npos ? "level 15 under the autopilot"
                                                              : "the autopilot did not start");
}
BENCHMARK(BM_GamePlayFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace hr
