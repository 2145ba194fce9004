#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "render/gl_shader.hpp"
#include "render/renderer.hpp"

namespace hr {
namespace {

// A hidden window with a context of the given profile, on the X display if there is one, else
// on SDL's offscreen driver (EGL, no X server).
class GlContext {
  public:
    GlContext(int profile, int major, int minor) {
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            why_ = std::string("no video: ") + SDL_GetError();
            return;
        }
        // The GL driver stays loaded for the rest of the test process: unloaded, its lasting
        // allocations would look like leaks to the sanitizer, with no module to name them by.
        static const bool driver_kept = SDL_GL_LoadLibrary(nullptr) == 0;
        (void)driver_kept;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
        window_ = SDL_CreateWindow("gl test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
        if (!context_) why_ = std::string("no GL context: ") + SDL_GetError();
    }
    ~GlContext() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
    }
    bool ok() const { return context_ != nullptr; }
    const std::string& why() const { return why_; }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string why_;
};

TEST(GlShaders, EveryProgramBuildsForDesktopGlAndGlEs) {
    const struct {
        const char* name;
        int profile, major, minor;
        GlslTarget target;
    } targets[] = {
        {"OpenGL 3.3 core", SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, GlslTarget::Desktop330},
        {"OpenGL ES 3.0", SDL_GL_CONTEXT_PROFILE_ES, 3, 0, GlslTarget::Es300},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        GlContext gl(t.profile, t.major, t.minor);
        if (!gl.ok()) GTEST_SKIP() << "cannot test shaders without a display: " << gl.why();
        EXPECT_EQ(current_glsl_target(), t.target);
        for (const ShaderSource& s : game_shaders()) {
            std::string error;
            const GLuint program = build_program(s, t.target, error);
            EXPECT_NE(program, 0u) << s.name << ": " << error;
            if (program) glDeleteProgram(program);
        }
    }
}

TEST(GlShaders, ABrokenShaderIsReportedByName) {
    GlContext gl(SDL_GL_CONTEXT_PROFILE_CORE, 3, 3);
    if (!gl.ok()) GTEST_SKIP() << "cannot test shaders without a display: " << gl.why();
    const ShaderSource broken{"broken", "void main() { gl_Position = vec4(0.0); }",
                              "void main() { undeclared = 1.0; }"};
    std::string error;
    EXPECT_EQ(build_program(broken, GlslTarget::Desktop330, error), 0u);
    EXPECT_NE(error.find("broken"), std::string::npos) << error;
    EXPECT_NE(error.find("fragment"), std::string::npos) << error;
}

TEST(RenderChoices, AnisotropyIsCappedAndOffOnSoftwareRenderers) {
    const struct {
        bool allows, asks, software;
        float driver_max, level;
    } cases[] = {
        {true, true, false, 16.0f, kAnisotropyCap},  // top band, hardware: capped
        {true, true, false, 2.0f, 2.0f},             // the driver's own limit is lower
        {true, true, true, 16.0f, 1.0f},             // llvmpipe stalls with it: off
        {false, true, false, 16.0f, 1.0f},           // the quality band says off
        {true, false, false, 16.0f, 1.0f},           // the texture does not ask
        {true, true, false, 1.0f, 1.0f},             // no extension
    };
    for (const auto& c : cases) {
        EXPECT_EQ(anisotropy_level(c.allows, c.asks, c.software, c.driver_max), c.level)
            << c.allows << c.asks << c.software << c.driver_max;
    }
}

TEST(RenderChoices, ResolutionFactorScalesTheSceneTarget) {
    EXPECT_EQ(scene_target_size({1280, 720}, 1.0f), glm::ivec2(1280, 720));
    EXPECT_EQ(scene_target_size({1280, 720}, 0.5f), glm::ivec2(640, 360));
    EXPECT_EQ(scene_target_size({1280, 720}, 0.4f), glm::ivec2(512, 288));
    EXPECT_EQ(scene_target_size({1280, 720}, 3.0f), glm::ivec2(1280, 720));
    EXPECT_EQ(scene_target_size({1280, 720}, 0.0f), glm::ivec2(320, 180));
    EXPECT_EQ(scene_target_size({1, 1}, 0.4f), glm::ivec2(1, 1));
}

TEST(RenderChoices, FrustumKeepsWhatIsInViewOnly) {
    const glm::mat4 view_proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.5f, 500.0f);
    const Frustum f = Frustum::from(view_proj);  // camera at the origin looking down -Z
    EXPECT_TRUE(f.intersects({-1, -1, -11}, {1, 1, -9}));
    EXPECT_FALSE(f.intersects({-1, -1, 9}, {1, 1, 11})) << "behind";
    EXPECT_FALSE(f.intersects({200, -1, -11}, {210, 1, -9})) << "far to the side";
    EXPECT_FALSE(f.intersects({-1, -1, -700}, {1, 1, -600})) << "beyond the far plane";
    EXPECT_TRUE(f.intersects({-100, -1, -300}, {100, 1, 300})) << "a box around the camera";
}

}  // namespace
}  // namespace hr
