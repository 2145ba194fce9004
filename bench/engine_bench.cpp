// Engine costs that bound every scene: the per-frame overhead of many objects, loading a large
// scene file, and one durable settings write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/game.hpp"
#include "app/game_console.hpp"
#include "engine/audio.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/random.hpp"
#include "engine/settings_store.hpp"

namespace hr {
namespace {

// A component with a per-frame hook that does a little real work, as game code would.
class Spinner : public Component {
  public:
    // The scene text built by big_scene sets this to 2.5, so the default holds only for a Spinner
    // whose fields leave it out.
    float speed = 1.0f;
    static void reflect(Reflect<Spinner>& r) {
        r.field("speed", &Spinner::speed, {-1000000, 1000000});
    }
    void update() override {
        angle_ += speed * static_cast<float>(ctx().clock.delta_seconds());
        // One subtraction is enough while a frame adds less than a full turn: 2.5 radians a second
        // over 0.02 s adds 0.05, so 6.30 wraps to about 0.017.
        if (angle_ > 6.2831853f) angle_ -= 6.2831853f;
    }

  private:
    float angle_ = 0.0f;
};

// Writes the scene as JSON text with one Spinner per object, each at its own x: Obj0 at 0, Obj1 at
// 1. Zero objects still gives a valid scene with an empty list.
std::string big_scene(int objects) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < objects; ++i) {
        // The comma goes before every object but the first, since JSON allows none after the last.
        if (i) s += ",";
        s +=
            R"({"name": "Obj)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i) +
            R"(, 0, 1], "rotation": [0, 45, 0], "components": [{"type": "Spinner", "fields": {"speed": 2.5}}]})";
    }
    return s + "]}";
}

// The engine is declared last, so it is built after the services it is handed and destroyed before
// them. Log comes before Device for the same reason: the device's constructor takes it.
struct World {
    MemoryStore store;
    Log log{false};
    Random random;
    Device device{8000, log};
    SilentAudio audio;
    OverlapPhysics physics;
    Input input;
    ComponentRegistry registry;
    std::unique_ptr<Engine> engine;
    explicit World(std::string scene_text) {
        // This name has to match the "type" that big_scene writes, as the scene text refers to the
        // component by it.
        registry.add<Spinner>("Spinner");
        SceneLibrary lib;
        lib.add_text("Big", std::move(scene_text));
        lib.set_build_list({"Big"});
        engine = std::make_unique<Engine>(
            EngineServices{store, log, random, device, audio, physics, input}, std::move(lib),
            registry);
        engine->set_deterministic(true);
    }
};

void BM_FrameOverhead(benchmark::State& state) {
    World w(big_scene(static_cast<int>(state.range(0))));
    if (!w.engine->open("Big")) state.SkipWithError("scene did not load");
    // One frame runs untimed, so work done only on the first frame after a load stays out of the
    // measurement.
    w.engine->frame(kHeadlessFrameNs);
    for (auto _ : state)
        w.engine->frame(kHeadlessFrameNs);
    state.SetLabel(std::to_string(state.range(0)) + " objects, one per-frame component each");
}
BENCHMARK(BM_FrameOverhead)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The text and the World are made once, outside the loop, and the scene comes from memory, so no
// disk read is timed. From the second pass on, each open happens with "Big" already loaded.
void BM_LoadSceneFile(benchmark::State& state) {
    World w(big_scene(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        if (!w.engine->open("Big")) state.SkipWithError("scene did not load");
    }
    state.SetLabel("parse + build + activate");
}
BENCHMARK(BM_LoadSceneFile)->Arg(1000)->Unit(benchmark::kMillisecond);

// One headless frame of the whole game on the proving ground, with a road train driving a
// circle: what a QA or end-to-end run pays a frame, stepped through the game's own console.
void BM_HeadlessGameFrame(benchmark::State& state) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "haulroad-bench-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, which is why it gets the string's own
    // writable buffer.
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    {
        Options o;
        o.headless = true;
        o.assets = HR_ASSETS_DIR;
        o.data_dir = dir.string();
        o.scene = "ProvingGround";
        Game game(o, "haulroad");
        if (!game.open_first_scene()) state.SkipWithError("the proving ground did not load");
        std::ostringstream out;
        auto console = make_game_console(game, out);
        console->execute("hitch 0 2");
        console->execute("drive 0.5 0.6 0");
        // Hitching and getting up to speed take place in these 240 untimed frames, so the loop
        // measures a rig already under way.
        console->execute("frames 240");
        for (auto _ : state)
            console->execute("frames 1");
        // Drops what earlier commands printed, so the search below sees only the reply to "state".
        out.str("");
        console->execute("state");
        state.SetLabel(out.str().find("\"trailers\":2") != std::string::npos
                           ? "road train driving a circle"
                           : "the road train did not hitch");
    }
    // The block has ended by now, destroying the console and then the game, so nothing of theirs
    // is still using the folder when it is removed.
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HeadlessGameFrame)->Unit(benchmark::kMicrosecond);

void BM_DurableStoreWrite(benchmark::State& state) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "haulroad-bench-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    Log log(false);
    {
        auto store = SqliteStore::open(dir / kSettingsFileName, log);
        std::int32_t v = 0;
        // The counter goes up before each write, so no write repeats the value before it.
        for (auto _ : state)
            store->set_int("TotalCoins", ++v);
    }
    // The store went out of scope with the block above, so its database is closed before its
    // folder is deleted.
    std::filesystem::remove_all(dir);
    state.SetLabel("WAL, synchronous=FULL, one commit per write");
}
BENCHMARK(BM_DurableStoreWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hr
