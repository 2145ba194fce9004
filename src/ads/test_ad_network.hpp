#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ads/ad_service.hpp"
#include "ads/consent_store.hpp"
#include "ads/reward_handoff.hpp"
#include "engine/component.hpp"
#include "engine/time.hpp"

namespace hr {

class Engine;
class Log;
class SceneObject;

// What the game's owner sets for ads (assets/config.json). Times are seconds of game time.
struct AdSettings {
    bool test_mode = true;  ///< this network only ever serves test ads; false is logged
    std::string banner_unit = "test-banner";
    std::string interstitial_unit = "test-interstitial";
    std::string rewarded_unit = "test-rewarded";
    std::string app_open_unit = "test-app-open";
    bool app_open_enabled = true;
    double fetch_delay_s = 1.0;           ///< s from a fetch to the ad being ready
    double consent_delay_s = 0.5;         ///< s the consent-information update takes
    double initialise_delay_s = 1.0;      ///< s of start-up before the next scene loads
    double min_full_screen_gap_s = 30.0;  ///< s after a full-screen ad closes before the next
    double rewarded_video_s = 15.0;       ///< s a rewarded test video plays before it earns
    int low_memory_mb = 2048;             ///< devices with less memory get no ads
};

// How QA scripts the consent facility (--consent): the form answers itself, or a step fails.
enum class ConsentScript { Player, Accept, Decline, UpdateError, FormError };

// Hands earned rewards to the reward-earned handler on a thread of its own, as a real network
// reports them on its own thread.
class RewardReporter {
  public:
    using Handler = std::function<void(const AdReward&)>;
    explicit RewardReporter(Handler handler);
    ~RewardReporter();
    RewardReporter(const RewardReporter&) = delete;
    RewardReporter& operator=(const RewardReporter&) = delete;

    void post(AdReward reward);
    // Returns once every reward posted so far has been handled.
    void wait_idle();
    long long handled() const;

  private:
    void run();
    Handler handler_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<AdReward> queue_;
    long long posted_ = 0;
    long long handled_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The ad network that ships: our own test network, honest about being one. Its banners are small
// boxes marked "Test ad" in the top corners; interstitials and the app-open ad cover the screen
// with a close button; a rewarded test video counts down and earns only when it plays to its
// end. Ads are "fetched" with a simulated delay in game time, so a show that finds nothing ready
// shows nothing and fetches one. Its panels live in the engine's overlay scene, so they stay up
// while scenes load beneath them.
//
// Consent: a decline given later (the privacy options) takes effect at once: the banners come
// down, what was fetched is dropped and nothing is fetched or shown again in this run. An accept
// given later allows ads from the next request on, starting the network if the first decision
// was a decline (without the scene change its start-up makes at the consent gate).
//
// Placement rules: one full-screen ad at a time; interstitials and the app-open ad are skipped
// within min_full_screen_gap_s after any full-screen ad (a rewarded video included) closed.
// Rewarded videos are asked for by the player and are never skipped by the gap.
//
// Lifetime: one network per engine (its panels have fixed names in the overlay), made after the
// engine and destroyed after it, since the overlay's panels call back into it until the engine
// is gone.
class TestAdNetwork final : public AdService, public ConsentFacility {
  public:
    enum class FullScreen { None, AppOpen, Interstitial, Rewarded };

    TestAdNetwork(Engine& engine, Log& log, AdSettings settings, int device_memory_mb,
                  std::filesystem::path consent_file, ConsentScript script = ConsentScript::Player,
                  RewardReporter::Handler on_reward = {});
    ~TestAdNetwork() override;

    // Headless runs wait for each reward report before going on, so runs are repeatable.
    void set_deterministic(bool on) { deterministic_ = on; }

    // AdService
    void initialize() override;
    void show_app_open_ad() override;
    void show_top_left_banner() override;
    void show_top_right_banner() override;
    void hide_top_left_banner() override;
    void hide_top_right_banner() override;
    void show_interstitial() override;
    void show_rewarded_video() override;
    bool serving() const override { return enabled(); }
    RewardedVideoState rewarded_video_state() const override { return video_state_; }
    ConsentFacility& consent() override { return *this; }

    // ConsentFacility
    void request_consent_info_update(const ConsentRequestParameters& params,
                                     Completion done) override;
    void load_and_show_consent_form_if_required(Completion done) override;
    bool can_request_ads() const override;
    void show_privacy_options_form(Completion done) override;

    // The player and QA (the console's ad commands; the overlay's buttons call the same).
    void set_fill(bool on);
    // Plays the showing rewarded video to its end. False if none is showing or it already ended.
    bool earn();
    // Closes the showing full-screen ad. False if none is showing.
    bool close();
    // The player taps the full-screen ad itself.
    void clicked();
    void consent_answer(ConsentDecision decision);

    // What is on screen and what was asked, for the QA state and tests.
    bool enabled() const {
        return initialised_ && !low_memory_ && decision_ != ConsentDecision::Declined;
    }
    bool fill() const { return fill_; }
    bool top_left_showing() const;
    bool top_right_showing() const;
    FullScreen on_screen() const { return on_screen_; }
    bool consent_form_showing() const;
    bool ready(FullScreen kind) const;
    const std::map<std::string, int>& calls() const { return calls_; }
    // How many of each full-screen kind actually came on screen.
    const std::map<std::string, int>& shown() const { return shown_; }
    std::optional<ConsentDecision> decision() const { return decision_; }
    long long rewards_reported() const { return reporter_.handled(); }
    const AdSettings& settings() const { return settings_; }

    // Once per frame, from the overlay.
    void tick();

  private:
    struct Slot {
        bool ready = false;
        bool fetching = false;
        Nanos arrives = 0;
    };
    struct Banner {
        Slot slot;
        bool wanted = false;
        SceneObject* panel = nullptr;
    };
    void build_panels(Engine& engine);
    void start_serving();
    void withdraw_ads();
    void count(const char* call) { ++calls_[call]; }
    void fetch(Slot& slot);
    Slot* slot_of(FullScreen kind);
    bool full_screen_allowed() const;
    void open_full_screen(FullScreen kind);
    void update_banner(Banner& b);
    void deliver_later(Completion done, std::optional<ConsentError> error, Nanos delay);
    void show_consent_form(Completion done);
    Nanos now() const;

    Engine* engine_;
    Log* log_;
    AdSettings settings_;
    bool low_memory_;
    ConsentStore consent_store_;
    ConsentScript script_;
    std::optional<ConsentDecision> decision_;
    bool initialised_ = false;
    bool fill_ = true;
    bool deterministic_ = false;
    std::map<std::string, int> calls_;
    std::map<std::string, int> shown_;

    Banner top_left_;
    Banner top_right_;
    Slot interstitial_;
    Slot rewarded_;
    Slot app_open_;
    FullScreen on_screen_ = FullScreen::None;
    Nanos last_full_screen_closed_ = 0;
    bool any_full_screen_closed_ = false;
    Nanos video_ends_ = 0;
    bool video_earned_ = false;
    RewardedVideoState video_state_ = RewardedVideoState::NotShown;

    std::optional<int> next_scene_;
    Nanos next_scene_at_ = 0;

    struct PendingCompletion {
        Completion done;
        std::optional<ConsentError> error;
        Nanos at;
    };
    std::deque<PendingCompletion> completions_;
    Completion form_done_;
    bool scripted_answer_ = false;
    bool options_form_ = false;  // the form showing is the privacy options, asked for later

    SceneObject* full_screen_panel_ = nullptr;
    Widget* full_screen_title_ = nullptr;
    Widget* full_screen_detail_ = nullptr;
    Widget* countdown_ = nullptr;
    SceneObject* consent_panel_ = nullptr;

    ComponentRegistry registry_;  // the overlay component below, outside the game's registry
    RewardReporter reporter_;
};

// The network's part of the overlay: ticks it once per frame and holds its buttons' handlers.
class TestAdPanels : public Component {
  public:
    TestAdNetwork* network = nullptr;
    static void reflect(Reflect<TestAdPanels>& r);
    void update() override {
        if (network) network->tick();
    }
    void ad_close() {
        if (network) network->close();
    }
    void ad_clicked() {
        if (network) network->clicked();
    }
    // The form waits for an answer: a tap beside it does nothing.
    void consent_backdrop() {}
    void consent_accept() {
        if (network) network->consent_answer(ConsentDecision::Accepted);
    }
    void consent_decline() {
        if (network) network->consent_answer(ConsentDecision::Declined);
    }
};

const char* full_screen_name(TestAdNetwork::FullScreen kind);

}  // namespace hr
