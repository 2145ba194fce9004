#include "platform/sdl_frontend.hpp"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "app/game.hpp"
#include "engine/camera.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/scene.hpp"
#include "platform/gl_driver_warmup.hpp"
#include "platform/sdl_audio.hpp"
#include "render/gl_shader.hpp"
#include "render/renderer.hpp"
#include "render/ui_draw.hpp"

namespace hr {

namespace {
// The colour behind menus and of the bars beside the letterboxed layout.
constexpr glm::vec3 kBackdrop{0.04f, 0.05f, 0.08f};
}  // namespace

SdlFrontend::SdlFrontend(const Options& options) : options_(options), started_(WallClock::now()) {}

std::unique_ptr<SdlFrontend> SdlFrontend::open(const Options& options) {
    std::unique_ptr<SdlFrontend> f(new SdlFrontend(options));
    // The GL driver loads beside SDL's start-up, not after it.
    GlDriverWarmup warmup;
    // The accelerometer is read through the sensor API, not as a joystick; touches and the mouse
    // are routed by us, so SDL must not turn one into the other.
    SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "haulroad: cannot start the video system: %s\n", SDL_GetError());
        return nullptr;
    }
    // Gamepads are optional: a machine without the joystick subsystem still plays.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    std::string error;
    if (!f->window_.open({{options.width, options.height}, options.fullscreen, "Haul Road"},
                         error)) {
        std::fprintf(stderr, "haulroad: %s\n", error.c_str());
        return nullptr;
    }
    warmup.finish();
    f->screen_kept_awake_ = SDL_IsScreenSaverEnabled() == SDL_FALSE;
    return f;
}

SdlFrontend::~SdlFrontend() {
    // GL objects go before their context, the context before SDL.
    router_.reset();
    ui_.reset();
    renderer_.reset();
    window_.close();
    SDL_Quit();
}

std::unique_ptr<AudioBackend> SdlFrontend::open_audio(Log& log) {
    std::unique_ptr<SdlAudio> audio = SdlAudio::open(log);
    if (audio) audio->prepare({{"synth", "click"}});
    return audio;
}

bool SdlFrontend::attach(Game& game) {
    game_ = &game;
    renderer_ = std::make_unique<Renderer>(game.log());
    ui_ = std::make_unique<UiDrawer>(*renderer_, game.log());
    if (!renderer_->init() || !ui_->init()) return false;
    // Every program the menus and the driving scene use is built; the compiler's own tables
    // need not stay in memory for the few built later (the clouds').
    release_shader_compiler();
    if (options_.bench_passes && !renderer_->pass_timer().enable(renderer_->software_renderer()))
        std::printf("bench: this context has no timer queries: no GPU time per pass\n");
    router_ = std::make_unique<InputRouter>(game.input());
    router_->open_sensors();
    return true;
}

Frontend::Pumped SdlFrontend::pump(Engine& engine, int wait_ms) {
    const glm::ivec2 drawable = window_.drawable_size();
    const glm::ivec2 points = window_.window_size();
    const UiView view = letterbox(glm::vec2(drawable));
    // Widgets that keep to the screen's edges are laid out against the window of this frame.
    game_->device().set_ui_screen(view.screen());
    router_->set_view(
        view, points.x > 0 ? static_cast<float>(drawable.x) / static_cast<float>(points.x) : 1.0f,
        glm::vec2(points));
    router_->begin_frame(engine);
    Pumped pumped;
    SDL_Event e;
    // In the background or on an idle menu, sleep until something happens instead of spinning.
    bool have = wait_ms > 0 ? SDL_WaitEventTimeout(&e, wait_ms) != 0 : SDL_PollEvent(&e) != 0;
    while (have) {
        if (e.type == SDL_QUIT) pumped.quit = true;
        if (e.type == SDL_WINDOWEVENT) {
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    minimised_ = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    minimised_ = false;
                    force_redraw_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    unfocused_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    unfocused_ = false;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    force_redraw_ = true;
                    break;
                default:
                    break;
            }
        }
        // A run of a fixed number of frames (screenshots, tests) is unattended: other windows
        // taking the focus must not stop it.
        if (options_.frames > 0) minimised_ = unfocused_ = false;
        if (!minimised_ && !unfocused_) router_->handle(e, engine);
        have = SDL_PollEvent(&e) != 0;
    }
    if (router_->take_fullscreen_toggle()) window_.set_fullscreen(!window_.fullscreen());
    pumped.paused = minimised_ || unfocused_;
    if (!pumped.paused) router_->finish_frame(engine);
    return pumped;
}

void SdlFrontend::keep_screen_awake(bool on) {
    // The screen-sleep setting changes rarely; tell the system only when it does.
    if (on == screen_kept_awake_) return;
    if (on)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
    screen_kept_awake_ = on;
}

bool SdlFrontend::present(Engine& engine, bool last) {
    keep_screen_awake(game_->device().sleep_timeout() == SleepTimeout::Never);
    if (!draw(engine, last)) return false;
    if (!first_presented_) {
        first_presented_ = true;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now() - started_)
                .count();
        const auto epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        game_->log().debug("first frame presented " + std::to_string(ms) + " ms after start (at " +
                           std::to_string(epoch_ms) + " ms since 1970)");
    }
    return true;
}

bool SdlFrontend::draw(Engine& engine, bool last) {
    // A menu whose picture has not changed is not drawn again, so an idle menu costs almost
    // nothing; a 3D scene is drawn every frame.
    const glm::ivec2 drawable = window_.drawable_size();
    Scene* active = engine.active_scene();
    renderer_->set_quality(game_->device().quality());
    renderer_->set_scene(active);
    const bool screenshot = last && !options_.screenshot.empty();
    // Newly made textures change the picture too.
    const bool textures_arrive = renderer_->textures_pending();
    renderer_->finish_textures(false);
    const bool three_d = active && active_camera(*active);
    const UiInteraction interaction{engine.focused_button()};
    std::uint64_t ui_print = ui_->build(active, engine.overlay(), drawable, interaction);
    const bool wanted = three_d || options_.bench || force_redraw_ || ui_print != last_ui_ ||
                        last || !first_presented_ || textures_arrive;
    if (!wanted) return false;
    const auto issue_start = WallClock::now();
    // Only a 3D view has anything under the UI to leave unshaded.
    if (active)
        renderer_->draw(*active, drawable, kBackdrop,
                        three_d ? ui_->opaque_area(drawable) : std::vector<glm::vec2>{});
    // A screenshot shows the finished picture: wait for textures still being made.
    while (screenshot && renderer_->textures_pending()) {
        renderer_->finish_textures(true);
        ui_print = ui_->build(active, engine.overlay(), drawable, interaction);
        if (active)
            renderer_->draw(*active, drawable, kBackdrop,
                            three_d ? ui_->opaque_area(drawable) : std::vector<glm::vec2>{});
    }
    PassTimer& timer = renderer_->pass_timer();
    if (!active) timer.begin_frame();
    timer.begin(PassTimer::kUi);
    ui_->render(drawable);
    timer.end();
    if (screenshot && !window_.save_screenshot(options_.screenshot)) {
        std::fprintf(stderr, "haulroad: cannot write screenshot '%s'\n",
                     options_.screenshot.c_str());
        screenshot_failed_ = true;
    }
    const auto swap_start = WallClock::now();
    window_.swap();
    if (options_.bench) {
        const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        timer.note_cpu(PassTimer::kIssue, ms(swap_start - issue_start));
        timer.note_cpu(PassTimer::kSwap, ms(WallClock::now() - swap_start));
    }
    last_ui_ = ui_print;
    force_redraw_ = false;
    return true;
}

int SdlFrontend::finish() {
    if (options_.bench) {
        // What the last frame drew, to read the times against.
        const RenderStats& r = renderer_->stats();
        std::printf(
            "bench: last frame drew %d meshes, %d of %d terrain chunks (%d coarser), "
            "%d shadow regions of %ld pixels, %ld triangles\n",
            r.meshes_drawn, r.terrain_chunks_drawn, r.terrain_chunks_total, r.terrain_chunks_coarse,
            r.shadow_regions, r.shadow_pixels, r.triangles);
        renderer_->pass_timer().print(stdout);
    }
    return screenshot_failed_ ? 1 : 0;
}

}  // namespace hr
