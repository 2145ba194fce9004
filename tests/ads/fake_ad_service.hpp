/*
 * Stands in for the ad service and its consent facility at once: consent() returns the object
 * itself, so consent steps land in the same ordered list as the ad calls. Nothing is shown and
 * nothing waits. Tests set may_request and video to choose what the state queries answer.
 */
#pragma once

#include <string>
#include <vector>

#include "ads/ad_service.hpp"

namespace hr::test {

// Records the calls made to the ad service, in order.
class FakeAdService final : public AdService, public ConsentFacility {
  public:
    std::vector<std::string> calls;

    void initialize() override { calls.push_back("initialize"); }
    void show_app_open_ad() override { calls.push_back("show_app_open_ad"); }
    void show_top_left_banner() override { calls.push_back("show_top_left_banner"); }
    void show_top_right_banner() override { calls.push_back("show_top_right_banner"); }
    void hide_top_left_banner() override { calls.push_back("hide_top_left_banner"); }
    void hide_top_right_banner() override { calls.push_back("hide_top_right_banner"); }
    void show_interstitial() override { calls.push_back("show_interstitial"); }
    void show_rewarded_video() override { calls.push_back("show_rewarded_video"); }
    // Shares may_request with can_request_ads(), so the two answers cannot differ in this fake.
    bool serving() const override { return may_request; }
    RewardedVideoState rewarded_video_state() const override { return video; }
    ConsentFacility& consent() override { return *this; }

    // The completion runs before this returns, so a caller must be ready for it inside its own
    // call.
    void request_consent_info_update(const ConsentRequestParameters&, Completion done) override {
        calls.push_back("consent_update");
        done(std::nullopt);
    }
    void load_and_show_consent_form_if_required(Completion done) override {
        calls.push_back("consent_form");
        done(std::nullopt);
    }
    bool can_request_ads() const override { return may_request; }
    // Completes without adding to calls.
    void show_privacy_options_form(Completion done) override { done(std::nullopt); }
    bool may_request = true;
    RewardedVideoState video = RewardedVideoState::NotShown;
};

}  // namespace hr::test
