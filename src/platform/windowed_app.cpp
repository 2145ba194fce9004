#include "platform/windowed_app.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/game.hpp"
#include "engine/camera.hpp"
#include "engine/device.hpp"
#include "engine/scene.hpp"
#include "platform/input_router.hpp"
#include "platform/sdl_audio.hpp"
#include "platform/window.hpp"
#include "render/renderer.hpp"
#include "render/ui_draw.hpp"

namespace hr {

namespace {

using WallClock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::nanoseconds(16'666'667);
// A frame longer than this (a stall, a debugger) advances the game by this much only.
constexpr Nanos kMaxFrameNs = 100'000'000;
// The colour behind menus and of the bars beside the letterboxed layout.
constexpr glm::vec3 kBackdrop{0.04f, 0.05f, 0.08f};

// Whether the loop should stand still: the window is minimised or hidden, or lost the focus.
struct Background {
    bool minimised = false;
    bool unfocused = false;
    bool paused() const { return minimised || unfocused; }
};

// `--bench`: the time of each frame, printed as a summary when the run ends. The first frames
// are left out: they compile shaders and upload textures, which the cold-start figure covers.
class FrameTimes {
  public:
    static constexpr int kWarmUpFrames = 30;

    void add(double ms) {
        if (++seen_ > kWarmUpFrames) ms_.push_back(ms);
    }
    void print() const {
        if (ms_.empty()) {
            std::printf("bench: fewer than %d frames, nothing measured\n", kWarmUpFrames + 1);
            return;
        }
        std::vector<double> sorted = ms_;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&sorted](double q) {
            return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
        };
        std::printf("bench: %zu frames, min %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    sorted.size(), sorted.front(), at(0.5), at(0.95), sorted.back());
    }

  private:
    int seen_ = 0;
    std::vector<double> ms_;
};

}  // namespace

int run_windowed(const Options& options, const std::filesystem::path& program) {
    const auto t_start = WallClock::now();
    // The accelerometer is read through the sensor API, not as a joystick; touches and the mouse
    // are routed by us, so SDL must not turn one into the other.
    SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "haulroad: cannot start the video system: %s\n", SDL_GetError());
        return 1;
    }
    // Gamepads are optional: a machine without the joystick subsystem still plays.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

    int code = 0;
    {
        Window window;
        std::string error;
        if (!window.open({{options.width, options.height}, options.fullscreen, "Haul Road"},
                         error)) {
            std::fprintf(stderr, "haulroad: %s\n", error.c_str());
            SDL_Quit();
            return 1;
        }

        Game game(options, program, {},
                  [](Log& log) -> std::unique_ptr<AudioBackend> { return SdlAudio::open(log); });
        auto* sdl_audio = dynamic_cast<SdlAudio*>(&game.audio());
        if (sdl_audio) sdl_audio->prepare({{"synth", "click"}});

        Renderer renderer(game.log());
        UiDrawer ui(renderer, game.log());
        if (!renderer.init() || !ui.init()) {
            SDL_Quit();
            return 1;
        }
        InputRouter router(game.input());
        router.open_sensors();
        if (!game.open_first_scene()) {
            SDL_Quit();
            return 1;
        }
        Engine& engine = game.engine();

        Background background;
        bool running = true;
        bool force_redraw = true;
        bool first_presented = false;
        bool screen_kept_awake = SDL_IsScreenSaverEnabled() == SDL_FALSE;
        std::uint64_t last_ui = 0;
        int frames_done = 0;
        FrameTimes frame_times;
        auto last = WallClock::now();
        auto frame_start = last;
        while (running) {
            frame_start = WallClock::now();
            const glm::ivec2 drawable = window.drawable_size();
            const glm::ivec2 points = window.window_size();
            const UiView view = letterbox(glm::vec2(drawable));
            router.set_view(
                view,
                points.x > 0 ? static_cast<float>(drawable.x) / static_cast<float>(points.x) : 1.0f,
                glm::vec2(points));

            router.begin_frame(engine);
            SDL_Event e;
            const bool was_paused = background.paused();
            // In the background, sleep until something happens instead of spinning.
            bool have = was_paused ? SDL_WaitEventTimeout(&e, 100) != 0 : SDL_PollEvent(&e) != 0;
            while (have) {
                if (e.type == SDL_QUIT) running = false;
                if (e.type == SDL_WINDOWEVENT) {
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_MINIMIZED:
                        case SDL_WINDOWEVENT_HIDDEN:
                            background.minimised = true;
                            break;
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_SHOWN:
                        case SDL_WINDOWEVENT_MAXIMIZED:
                            background.minimised = false;
                            force_redraw = true;
                            break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            background.unfocused = true;
                            break;
                        case SDL_WINDOWEVENT_FOCUS_GAINED:
                            background.unfocused = false;
                            break;
                        case SDL_WINDOWEVENT_EXPOSED:
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                            force_redraw = true;
                            break;
                        default:
                            break;
                    }
                }
                // A run of a fixed number of frames (screenshots, tests) is unattended: other
                // windows taking the focus must not stop it.
                if (options.frames > 0) background = Background{};
                if (!background.paused()) router.handle(e, engine);
                have = SDL_PollEvent(&e) != 0;
            }
            if (router.take_fullscreen_toggle()) window.set_fullscreen(!window.fullscreen());
            game.audio().set_paused(background.paused());
            if (background.paused()) {
                // Time in the background is not game time.
                last = WallClock::now();
                continue;
            }

            router.finish_frame(engine);
            const auto now = WallClock::now();
            const Nanos real_ns = std::min<Nanos>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count(),
                kMaxFrameNs);
            last = now;
            engine.frame(first_presented ? real_ns : 0);
            game.input().end_frame();
            if (sdl_audio) sdl_audio->update();
            if (game.device().quit_requested()) running = false;
            // The screen-sleep setting changes rarely; tell the system only when it does.
            const bool keep_awake = game.device().sleep_timeout() == SleepTimeout::Never;
            if (keep_awake != screen_kept_awake) {
                if (keep_awake)
                    SDL_DisableScreenSaver();
                else
                    SDL_EnableScreenSaver();
                screen_kept_awake = keep_awake;
            }

            // Drawing. A menu whose picture has not changed is not drawn again, so an idle menu
            // costs almost nothing; a 3D scene is drawn every frame.
            Scene* active = engine.active_scene();
            renderer.set_quality(game.device().quality());
            renderer.set_scene(active);
            const bool last_frame = options.frames > 0 && frames_done + 1 >= options.frames;
            const bool screenshot = last_frame && !options.screenshot.empty();
            // Newly made textures change the picture too.
            const bool textures_arrive = renderer.textures_pending();
            renderer.finish_textures(false);
            const bool three_d = active && active_camera(*active);
            const UiInteraction interaction{router.focused(), router.show_focus()};
            std::uint64_t ui_print = ui.build(active, engine.overlay(), drawable, interaction);
            const bool draw = three_d || options.bench || force_redraw || ui_print != last_ui ||
                              last_frame || !first_presented || textures_arrive;
            if (draw) {
                if (active) renderer.draw(*active, drawable, kBackdrop);
                // A screenshot shows the finished picture: wait for textures still being made.
                while (screenshot && renderer.textures_pending()) {
                    renderer.finish_textures(true);
                    ui_print = ui.build(active, engine.overlay(), drawable, interaction);
                    if (active) renderer.draw(*active, drawable, kBackdrop);
                }
                ui.render(drawable);
                if (screenshot && !window.save_screenshot(options.screenshot)) {
                    std::fprintf(stderr, "haulroad: cannot write screenshot '%s'\n",
                                 options.screenshot.c_str());
                    code = 1;
                }
                window.swap();
                last_ui = ui_print;
                force_redraw = false;
                if (!first_presented) {
                    first_presented = true;
                    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        WallClock::now() - t_start)
                                        .count();
                    const auto epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count();
                    game.log().debug("first frame presented " + std::to_string(ms) +
                                     " ms after start (at " + std::to_string(epoch_ms) +
                                     " ms since 1970)");
                }
            }
            ++frames_done;
            if (last_frame) running = false;
            if (options.bench) {
                frame_times.add(
                    std::chrono::duration<double, std::milli>(WallClock::now() - frame_start)
                        .count());
                continue;  // measured uncapped
            }

            // The frame cap: the swap waits for the display where vsync works; otherwise (or when
            // nothing was drawn) sleep out the rest of a 60 Hz frame.
            const auto spent = WallClock::now() - frame_start;
            if (spent < kFramePeriod - std::chrono::microseconds(500))
                std::this_thread::sleep_for(kFramePeriod - spent);
        }
        if (options.bench) {
            frame_times.print();
            // What the last frame drew, to read the times against.
            const RenderStats& r = renderer.stats();
            std::printf(
                "bench: last frame drew %d meshes, %d of %d terrain chunks (%d coarser), "
                "%d shadow regions of %ld pixels, %ld triangles\n",
                r.meshes_drawn, r.terrain_chunks_drawn, r.terrain_chunks_total,
                r.terrain_chunks_coarse, r.shadow_regions, r.shadow_pixels, r.triangles);
        }
    }
    SDL_Quit();
    return code;
}

}  // namespace hr
