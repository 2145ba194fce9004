#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/context.hpp"
#include "state/progress.hpp"

namespace hr {

// What a consent step reports when it fails. Only logged: the game goes on either way.
struct ConsentError {
    int code = 0;
    std::string message;
};

// The request that goes with a consent-information update.
struct ConsentRequestParameters {
    bool tag_for_under_age_of_consent = false;
    // Debug settings: a forced test geography and the devices that count as test devices.
    bool debug_geography_eea = false;
    std::vector<std::string> test_device_ids;
};

// The user's consent to advertising. Completions run once each, on the main thread.
class ConsentFacility {
  public:
    using Completion = std::function<void(const std::optional<ConsentError>& error)>;
    virtual ~ConsentFacility() = default;

    virtual void request_consent_info_update(const ConsentRequestParameters& params,
                                             Completion done) = 0;
    // Shows the consent form when no decision is stored yet; completes once the facility is done.
    virtual void load_and_show_consent_form_if_required(Completion done) = 0;
    virtual bool can_request_ads() const = 0;
    // Shows the form again so the user can change the decision (the settings panel offers it).
    virtual void show_privacy_options_form(Completion done) = 0;
};

// What became of the last rewarded video asked for, as the player saw it. For the panel that
// offered the video, so it can tell the player what happened; the reward itself comes only
// through the reward-earned handler and the done flags.
enum class RewardedVideoState {
    NotShown,     ///< none came on screen: nothing ready, ads off, or another ad in front
    Showing,      ///< playing, its reward not yet earned
    Earned,       ///< its reward was earned (it may still be on screen)
    ClosedEarly,  ///< closed before its end: it earns nothing
};

// The ad service the game calls: one instance for the life of the process, found in the
// context's services. Every operation returns at once and reports nothing; any show may show
// nothing (none ready, ads off on the device, a placement rule). Earned rewards reach the game
// only through the reward-earned handler and the done flags this class holds.
class AdService : public AdServiceFlags {
  public:
    virtual ~AdService() = default;

    // Starts the service; when its start-up ends (at once when ads are off on the device) it
    // loads, in the background, the scene after the one that was active when this was called.
    virtual void initialize() = 0;
    virtual void show_app_open_ad() = 0;
    virtual void show_top_left_banner() = 0;
    virtual void show_top_right_banner() = 0;
    virtual void hide_top_left_banner() = 0;
    virtual void hide_top_right_banner() = 0;
    virtual void show_interstitial() = 0;
    virtual void show_rewarded_video() = 0;
    // Whether an ad can come at all now: the service was started, ads are on for the device and
    // the user has not declined them. What an ad-loading panel says follows it.
    virtual bool serving() const = 0;
    // The last show_rewarded_video's video (NotShown before any was asked for).
    virtual RewardedVideoState rewarded_video_state() const = 0;

    virtual ConsentFacility& consent() = 0;
};

// A controller's rewarded video, followed so that the player can be told when one paid nothing:
// none came on screen (nothing ready), or it was closed before its end. The reward itself
// comes only through the done flags.
class RewardedVideoWatch {
  public:
    // Asks for the video; false if none came on screen.
    bool show(AdService& ads) {
        ads.show_rewarded_video();
        watching_ = ads.rewarded_video_state() != RewardedVideoState::NotShown;
        return watching_;
    }
    // Once a frame: true once, when the video shown is over and was closed before its end.
    bool closed_early(const AdService& ads) {
        if (!watching_) return false;
        const RewardedVideoState state = ads.rewarded_video_state();
        if (state == RewardedVideoState::Showing) return false;
        watching_ = false;
        return state == RewardedVideoState::ClosedEarly;
    }

  private:
    bool watching_ = false;  // a video shown is on screen, its reward not yet earned
};

// The game's ad service: every game puts one in its context's services. Components that call it
// look it up once, as their scene loads (in their loaded() hook), so a game put together without
// one fails there, naming the scene, instead of dropping ads silently.
inline AdService& ad_service(const Context& ctx) {
    return ctx.services.get<AdService>("ad service");
}

}  // namespace hr
