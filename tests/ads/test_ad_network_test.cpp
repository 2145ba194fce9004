// The test ad network as the game and the player meet it: start-up, fetching, the placement
// rules, rewarded videos and their reward on the network's thread, the overlay's buttons.
#include <gtest/gtest.h>

#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "network_fixture.hpp"

namespace hr::test {
namespace {

using FullScreen = TestAdNetwork::FullScreen;

// Drives a TestAdNetwork inside a small game world: a test calls its show, hide and close methods,
// lets game time pass with seconds() or frames(), then reads what is ready or on screen. Tests of
// start-up call initialize() themselves; the others call start() first. A fetch takes game time,
// so the tests wait before expecting a newly requested ad. overlay_shown looks at the engine's
// overlay itself, so the panel the player sees is checked apart from the network's own state, and
// a panel that does not exist counts as not shown.
bool overlay_shown(NetworkWorld& w, const char* name) {
    SceneObject* o = w.world.engine->overlay().find(name);
    return o && o->shown();
}

TEST(TestAdNetwork, InitialiseLoadsTheNextSceneWhenStartUpEndsAndFetchesFullScreenAds) {
    NetworkWorld w;
    // A show with no initialize() before it, then two seconds of game time: a request alone must
    // not start a fetch.
    w.net->show_interstitial();
    w.seconds(2);
    EXPECT_FALSE(w.net->ready(FullScreen::Interstitial)) << "nothing is served before start-up";

    w.net->initialize();
    // Stops one frame short of a second, so the old scene must still be active; the two frames
    // that follow cross the end of the delay.
    w.world.frames(frames_for(1.0) - 1);
    EXPECT_EQ(w.world.engine->active_name(), "First") << "the start-up takes its delay";
    w.world.frames(2);
    EXPECT_EQ(w.world.engine->active_name(), "Second");
    EXPECT_TRUE(w.net->ready(FullScreen::Interstitial));
    EXPECT_TRUE(w.net->ready(FullScreen::Rewarded));
    EXPECT_TRUE(w.net->ready(FullScreen::AppOpen));
}

TEST(TestAdNetwork, BelowTheMemoryThresholdAdsAreOffAndTheNextSceneLoadsAtOnce) {
    NetworkWorld w(2047);
    w.net->initialize();
    // One frame is enough here, where a device with ads on waits out the start-up delay of about a
    // second.
    w.world.frames(1);
    EXPECT_EQ(w.world.engine->active_name(), "Second");
    w.net->show_top_left_banner();
    w.net->show_interstitial();
    w.net->show_rewarded_video();
    // Three seconds is longer than the fetches elsewhere in these tests take, so an ad wrongly
    // requested by the first round of shows would be ready for the second round.
    w.seconds(3);
    w.net->show_interstitial();
    w.net->show_rewarded_video();
    w.world.frames(1);
    EXPECT_FALSE(w.net->enabled());
    EXPECT_EQ(w.net->on_screen(), FullScreen::None);
    EXPECT_FALSE(w.net->top_left_showing());
    EXPECT_EQ(w.net->calls().at("show_interstitial"), 2) << "calls are counted all the same";
}

TEST(TestAdNetwork, AShowThatFindsNothingReadyFetchesOneForTheNextShow) {
    NetworkWorld w;
    w.start();
    // Other tests show a full-screen ad straight after start(); with fill off the same kind of
    // show has to find nothing.
    w.net->set_fill(false);
    w.net->show_interstitial();
    EXPECT_EQ(w.net->on_screen(), FullScreen::None) << "fill off: nothing ready";
    w.seconds(2);
    EXPECT_FALSE(w.net->ready(FullScreen::Interstitial)) << "the fetch failed";

    // No show comes between turning fill on and the wait, so the ad must be there without a new
    // request from the game.
    w.net->set_fill(true);
    w.seconds(1.1);
    w.net->show_interstitial();
    EXPECT_EQ(w.net->on_screen(), FullScreen::Interstitial);
    EXPECT_TRUE(overlay_shown(w, "TestAd_FullScreen"));
    // The press goes through the engine by handler name, not through close(), and must clear both
    // the network's state and the panel.
    EXPECT_TRUE(w.world.engine->press("ad_close")) << "the close button is a real button";
    EXPECT_EQ(w.net->on_screen(), FullScreen::None);
    EXPECT_FALSE(overlay_shown(w, "TestAd_FullScreen"));
}

TEST(TestAdNetwork, FullScreenAdsKeepTheirGapAndNoneFollowsARewardedVideo) {
    NetworkWorld w;  // gap 10 s
    w.start();
    w.net->show_app_open_ad();
    ASSERT_EQ(w.net->on_screen(), FullScreen::AppOpen);
    w.seconds(2);
    w.net->show_interstitial();
    EXPECT_EQ(w.net->on_screen(), FullScreen::AppOpen) << "one full-screen ad at a time";
    w.net->close();

    // The gap counts from the close, not from the show. The app-open ad was up for 2 s, so this is
    // 11 s after it opened but only 9 s after it closed; a gap of 10 s measured from the opening
    // would let the interstitial through.
    w.seconds(9);
    w.net->show_interstitial();
    EXPECT_EQ(w.net->on_screen(), FullScreen::None) << "9 s after the last one closed";
    w.seconds(1.1);
    w.net->show_interstitial();
    EXPECT_EQ(w.net->on_screen(), FullScreen::Interstitial) << "after the gap";
    w.net->close();

    w.seconds(11);
    w.net->show_rewarded_video();
    EXPECT_EQ(w.net->on_screen(), FullScreen::Rewarded) << "the player asked: no gap applies";
    w.net->close();
    // Time enough for a fetch, so a missing ad is not what keeps the interstitial away.
    w.seconds(1.1);
    w.net->show_interstitial();
    EXPECT_EQ(w.net->on_screen(), FullScreen::None) << "none right after a rewarded video";
}

TEST(TestAdNetwork, ARewardedVideoEarnsOnceOnTheNetworksThreadOnlyWhenPlayedToItsEnd) {
    NetworkWorld w;  // videos of 5 s
    w.start();
    w.net->show_rewarded_video();
    ASSERT_EQ(w.net->on_screen(), FullScreen::Rewarded);
    w.seconds(4);
    w.net->close();
    // The video was closed after 4 of its 5 seconds. Waiting 10 s more passes the moment it would
    // have ended, so a reward from a timer still running would be caught.
    w.seconds(10);
    EXPECT_EQ(w.rewards(), 0u) << "closed early: nothing earned";

    w.net->show_rewarded_video();
    ASSERT_EQ(w.net->on_screen(), FullScreen::Rewarded) << "the next one was fetched on close";
    w.seconds(5.1);
    // This has to be an ASSERT, because the next line reads the first entry of reward_threads.
    ASSERT_EQ(w.rewards(), 1u) << "played to its end";
    EXPECT_NE(w.reward_threads[0], std::this_thread::get_id()) << "never on the main thread";
    // The finished video stays open for as long again; neither that time, nor earn(), nor the
    // close may add a second reward.
    w.seconds(5);
    EXPECT_FALSE(w.net->earn()) << "already earned";
    w.net->close();
    EXPECT_EQ(w.rewards(), 1u);

    w.seconds(1.1);
    w.net->show_rewarded_video();
    EXPECT_TRUE(w.net->earn()) << "QA plays it to the end at once";
    EXPECT_EQ(w.rewards(), 2u) << "earn() returns once the report was handled";
    EXPECT_FALSE(w.net->earn());
    EXPECT_EQ(w.rewards(), 2u);
}

TEST(TestAdNetwork, BannersComeWhenFetchedAndHideAtOnceStayingReady) {
    NetworkWorld w;
    w.start();
    w.net->show_top_left_banner();
    EXPECT_FALSE(w.net->top_left_showing()) << "banners are fetched when first shown";
    w.seconds(1.1);
    EXPECT_TRUE(w.net->top_left_showing());
    EXPECT_FALSE(w.net->top_right_showing());
    // Shows are not counted: the banner is already up, and this second show must not need a second
    // hide.
    w.net->show_top_left_banner();
    w.net->hide_top_left_banner();
    EXPECT_FALSE(w.net->top_left_showing()) << "one hide after two shows takes it down";
    w.net->show_top_left_banner();
    EXPECT_TRUE(w.net->top_left_showing()) << "still fetched: back at once";

    w.net->set_fill(false);
    // The right banner has not been asked for until now, so it has no fetched ad to fall back on.
    // Its request has to stay standing through three seconds without fill.
    w.net->show_top_right_banner();
    w.seconds(3);
    EXPECT_FALSE(w.net->top_right_showing());
    w.net->set_fill(true);
    w.seconds(1.1);
    EXPECT_TRUE(w.net->top_right_showing()) << "the wanted banner arrives once ads fill";
}

TEST(TestAdNetwork, ItsPanelsOutliveSceneLoads) {
    NetworkWorld w;
    w.start();
    w.net->show_top_right_banner();
    w.seconds(1.1);
    w.net->show_interstitial();
    // A banner and a full-screen ad are both up when the scene changes, so each kind of panel is
    // checked across the load.
    w.world.engine->load("First");
    w.world.frames(2);
    EXPECT_EQ(w.world.engine->active_name(), "First");
    EXPECT_EQ(w.net->on_screen(), FullScreen::Interstitial);
    EXPECT_TRUE(overlay_shown(w, "TestAd_FullScreen"));
    EXPECT_TRUE(overlay_shown(w, "TestAd_TopRight"));
}

}  // namespace
}  // namespace hr::test
