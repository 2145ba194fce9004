// AD_ONOFF on a panel that carries ads: banners while it shows, an interstitial 3 s after each
// showing, nothing when it is hidden within the 3 s.
#include <gtest/gtest.h>

#include "ads/consent_options.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"
#include "fake_ad_service.hpp"
#include "network_fixture.hpp"

namespace hr::test {
namespace {

// Shows and hides the Offer panel and reads AD_ONOFF's effect from the ordered call list of a fake
// ad service. AdPanelWorld registers the components, installs the fake and opens Panels, so a test
// starts with both objects hidden and an empty list. Time passes only through frames(), which
// makes the 3 s wait exact to the frame.
const char* kScene = R"({"objects": [
  {"name": "Loading", "hidden": true},
  {"name": "Offer", "hidden": true,
   "components": [{"type": "AD_ONOFF", "fields": {"ADLoadingPanel": "Loading"}}]}
]})";

struct AdPanelWorld {
    FakeAdService ads;  // outlives the world, whose scenes call it as they end
    TestWorld world{{"Panels", kScene}, {"Empty", "{}"}};
    // Registration and the fake service come before open(), because the scene being opened names
    // the AD_ONOFF type.
    AdPanelWorld() {
        register_ads_components(world.registry);
        world.engine->services().put<AdService>(ads);
        EXPECT_TRUE(world.engine->open("Panels"));
        world.frames(1);
    }
    SceneObject& obj(const char* n) { return *world.scene().find(n); }
};

TEST(AD_ONOFF, ShowingBringsBannersThenAnInterstitialAfterThreeSeconds) {
    AdPanelWorld w;
    w.obj("Offer").show();
    EXPECT_EQ(w.ads.calls,
              (std::vector<std::string>{"show_top_left_banner", "show_top_right_banner"}));
    EXPECT_TRUE(w.obj("Loading").shown());
    w.world.frames(frames_for(3.0));
    EXPECT_EQ(w.ads.calls.size(), 2u) << "not before 3 s";
    w.world.frames(1);
    // ASSERT rather than EXPECT, since calls[2] is read next.
    ASSERT_EQ(w.ads.calls.size(), 3u);
    EXPECT_EQ(w.ads.calls[2], "show_interstitial");
    EXPECT_FALSE(w.obj("Loading").shown());

    w.obj("Offer").hide();
    w.obj("Offer").show();
    w.world.frames(frames_for(3.0) + 1);
    // Counts by name instead of by list size, because the second showing adds banner calls as
    // well.
    EXPECT_EQ(std::count(w.ads.calls.begin(), w.ads.calls.end(), "show_interstitial"), 2)
        << "each showing brings its own interstitial";
}

TEST(AD_ONOFF, HiddenWithinThreeSecondsTakesBannersDownAndShowsNoInterstitial) {
    AdPanelWorld w;
    w.obj("Offer").show();
    w.world.frames(60);
    w.obj("Offer").hide();
    w.world.frames(frames_for(5.0));
    EXPECT_EQ(w.ads.calls,
              (std::vector<std::string>{"show_top_left_banner", "show_top_right_banner",
                                        "hide_top_left_banner", "hide_top_right_banner"}));
    EXPECT_TRUE(w.obj("Loading").shown()) << "the routine ended before hiding its panel";
}

TEST(AD_ONOFF, ASceneEndingWithThePanelShowingTakesTheBannersDown) {
    AdPanelWorld w;
    w.obj("Offer").show();
    w.world.engine->load("Empty");
    w.world.frames(1);
    ASSERT_EQ(w.world.engine->active_name(), "Empty");
    // Must stop the test when it fails: with fewer than two calls, size() - 2 would wrap round to
    // a huge index.
    ASSERT_GE(w.ads.calls.size(), 4u);
    EXPECT_EQ(w.ads.calls[w.ads.calls.size() - 2], "hide_top_left_banner");
    EXPECT_EQ(w.ads.calls.back(), "hide_top_right_banner");
}

}  // namespace
}  // namespace hr::test
