// The GL driver's warm-up: it loads the driver where SDL will open an X11 window, and stays out
// of the way everywhere else.
#include "platform/gl_driver_warmup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/env_guard.hpp"

namespace hr::test {
namespace {

TEST(GlDriverWarmup, LoadsTheDriverForAnX11DisplayAndNothingElsewhere) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs an X display (the tests run under Xvfb)";
    const std::string ours = display;
    struct Case {
        const char* name;
        const char* display;
        const char* video_driver;
        bool warmed;
    };
    const Case cases[] = {
        {"the test's display", ours.c_str(), nullptr, true},
        {"SDL asked for X11 by name", ours.c_str(), "x11", true},
        {"SDL asked for another driver", ours.c_str(), "dummy", false},
        {"no display", nullptr, nullptr, false},
        {"a display that does not answer", ":9999", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        env.set("DISPLAY", c.display);
        env.set("SDL_VIDEODRIVER", c.video_driver);
        const auto start = std::chrono::steady_clock::now();
        GlDriverWarmup warmup;
        warmup.finish();
        EXPECT_EQ(warmup.warmed(), c.warmed);
        // Never a hold-up of its own: at worst it waits for the driver to load.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        warmup.finish();  // a second call is harmless
    }
}

}  // namespace
}  // namespace hr::test
