// The consent facility: the form when no decision is kept, the decision's own file, a damaged
// file, and the failures QA can script.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/log.hpp"
#include "network_fixture.hpp"

namespace hr::test {
namespace {

struct Outcome {
    int calls = 0;
    std::optional<ConsentError> error;
};
ConsentFacility::Completion record(Outcome& o) {
    return [&o](const std::optional<ConsentError>& e) {
        ++o.calls;
        o.error = e;
    };
}

TEST(Consent, TheFormAsksOnceAndTheDecisionIsKeptForTheNextRun) {
    NetworkWorld w;
    Outcome update, form;
    w.net->request_consent_info_update({}, record(update));
    w.world.frames(frames_for(0.5));
    EXPECT_EQ(update.calls, 0) << "the update takes its delay";
    w.world.frames(1);
    ASSERT_EQ(update.calls, 1);
    EXPECT_FALSE(update.error);

    w.net->load_and_show_consent_form_if_required(record(form));
    EXPECT_TRUE(w.net->consent_form_showing());
    w.seconds(5);
    EXPECT_EQ(form.calls, 0) << "the form waits for the player";
    EXPECT_FALSE(w.net->can_request_ads());
    ASSERT_TRUE(w.world.engine->press("consent_accept"));
    EXPECT_EQ(form.calls, 1);
    EXPECT_FALSE(form.error);
    EXPECT_FALSE(w.net->consent_form_showing());
    EXPECT_TRUE(w.net->can_request_ads());
    EXPECT_FALSE(std::filesystem::exists(w.dir / (std::string(kConsentFileName) + ".tmp")));

    NetworkWorld next(8000, ConsentScript::Player, w.dir);
    Outcome again;
    next.net->load_and_show_consent_form_if_required(record(again));
    next.world.frames(1);
    EXPECT_FALSE(next.net->consent_form_showing()) << "a kept decision needs no form";
    EXPECT_EQ(again.calls, 1);
    EXPECT_TRUE(next.net->can_request_ads());
}

TEST(Consent, ADeclineCanBeChangedLaterFromThePrivacyOptions) {
    NetworkWorld w;
    Outcome form, options;
    w.net->load_and_show_consent_form_if_required(record(form));
    ASSERT_TRUE(w.world.engine->press("consent_decline"));
    EXPECT_FALSE(w.net->can_request_ads());
    w.net->show_privacy_options_form(record(options));
    ASSERT_TRUE(w.world.engine->press("consent_accept"));
    EXPECT_EQ(options.calls, 1);
    NetworkWorld next(8000, ConsentScript::Player, w.dir);
    EXPECT_TRUE(next.net->can_request_ads()) << "the changed decision was kept";
}

TEST(Consent, ALaterDeclineStopsAdsAtOnceAndALaterAcceptStartsThemWithTheNextRequest) {
    NetworkWorld w;
    Outcome form, options;
    w.net->load_and_show_consent_form_if_required(record(form));
    ASSERT_TRUE(w.world.engine->press("consent_accept"));
    w.start();
    w.net->show_top_left_banner();
    w.net->show_top_right_banner();
    w.seconds(1.1);
    ASSERT_TRUE(w.net->top_left_showing() && w.net->top_right_showing());
    ASSERT_TRUE(w.net->ready(TestAdNetwork::FullScreen::Interstitial));

    w.net->show_privacy_options_form(record(options));
    ASSERT_TRUE(w.world.engine->press("consent_decline"));
    EXPECT_EQ(options.calls, 1);
    EXPECT_FALSE(w.net->top_left_showing()) << "down in the same frame";
    EXPECT_FALSE(w.net->top_right_showing());
    EXPECT_FALSE(w.net->serving());
    for (auto k : {TestAdNetwork::FullScreen::Interstitial, TestAdNetwork::FullScreen::Rewarded,
                   TestAdNetwork::FullScreen::AppOpen})
        EXPECT_FALSE(w.net->ready(k)) << "what was fetched is dropped";
    w.net->show_top_left_banner();
    w.net->show_interstitial();
    w.net->show_rewarded_video();
    w.net->show_app_open_ad();
    w.seconds(5);
    EXPECT_FALSE(w.net->top_left_showing());
    EXPECT_EQ(w.net->on_screen(), TestAdNetwork::FullScreen::None);
    EXPECT_FALSE(w.net->ready(TestAdNetwork::FullScreen::Interstitial)) << "nothing fetched";
    EXPECT_TRUE(w.net->shown().empty());

    w.net->show_privacy_options_form(record(options));
    ASSERT_TRUE(w.world.engine->press("consent_accept"));
    EXPECT_TRUE(w.net->serving());
    EXPECT_FALSE(w.net->top_left_showing()) << "a banner comes with the next request";
    w.seconds(1.1);
    w.net->show_interstitial();
    EXPECT_EQ(w.net->on_screen(), TestAdNetwork::FullScreen::Interstitial);
}

TEST(Consent, AnAcceptAfterAFirstDeclineStartsTheAdsTheGateNeverStarted) {
    NetworkWorld w;
    Outcome form, options;
    w.net->load_and_show_consent_form_if_required(record(form));
    ASSERT_TRUE(w.world.engine->press("consent_decline"));
    w.net->show_interstitial();
    EXPECT_FALSE(w.net->serving());
    w.net->show_privacy_options_form(record(options));
    ASSERT_TRUE(w.world.engine->press("consent_accept"));
    EXPECT_TRUE(w.net->serving());
    w.seconds(1.1);
    w.net->show_interstitial();
    EXPECT_EQ(w.net->on_screen(), TestAdNetwork::FullScreen::Interstitial);
    w.seconds(2);
    EXPECT_EQ(w.world.engine->active_name(), "First")
        << "the start-up's scene change is the gate's";
}

TEST(Consent, ADamagedDecisionFileCountsAsNoDecisionAndIsReplaced) {
    TempDir dir;
    for (const char* text : {"{\"decision\": \"mayb", "[1, 2]", "{\"decision\": \"yes\"}", ""}) {
        { std::ofstream(dir.path / kConsentFileName) << text; }
        NetworkWorld w(8000, ConsentScript::Player, dir.path);
        EXPECT_FALSE(w.net->decision()) << text;
        EXPECT_EQ(w.world.errors().size(), 1u) << text;
        Outcome form;
        w.net->load_and_show_consent_form_if_required(record(form));
        EXPECT_TRUE(w.net->consent_form_showing()) << text;
        w.world.engine->press("consent_decline");
        NetworkWorld next(8000, ConsentScript::Player, dir.path);
        EXPECT_EQ(next.net->decision(), ConsentDecision::Declined) << text;
    }
}

TEST(Consent, ScriptedOutcomesCompleteOnceEach) {
    struct Case {
        ConsentScript script;
        bool update_error, form_error, may_request;
    };
    const Case cases[] = {
        {ConsentScript::Accept, false, false, true},
        {ConsentScript::Decline, false, false, false},
        {ConsentScript::UpdateError, true, false, false},
        {ConsentScript::FormError, false, true, false},
    };
    for (const Case& c : cases) {
        NetworkWorld w(8000, c.script);
        Outcome update, form;
        w.net->request_consent_info_update({}, record(update));
        w.seconds(0.6);
        ASSERT_EQ(update.calls, 1);
        EXPECT_EQ(update.error.has_value(), c.update_error);
        if (c.update_error) {
            EXPECT_FALSE(w.net->can_request_ads());
            continue;  // the gate goes on without the form
        }
        w.net->load_and_show_consent_form_if_required(record(form));
        w.world.frames(2);
        ASSERT_EQ(form.calls, 1);
        EXPECT_EQ(form.error.has_value(), c.form_error);
        EXPECT_FALSE(w.net->consent_form_showing());
        EXPECT_EQ(w.net->can_request_ads(), c.may_request);
    }
}

}  // namespace
}  // namespace hr::test
