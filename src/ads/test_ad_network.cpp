/*
 * Simulates an ad network and its consent form with panels in the engine's overlay scene. A show
 * call uses up a ready Slot or starts a fetch. tick(), reached once per frame through
 * TestAdPanels, then lets fetches arrive, counts the video down, delivers queued consent callbacks
 * and starts the delayed scene load. This state has no lock and belongs to the thread that ticks;
 * just the reward handler runs elsewhere, on RewardReporter's thread behind a mutex-guarded queue.
 * enabled() gates fetching and showing, so the consent decision and the start flag must be set
 * before the calls that depend on them.
 */
#include "ads/test_ad_network.hpp"

#include <cmath>
#include <utility>

#include "engine/engine.hpp"
#include "engine/log.hpp"
#include "engine/scene.hpp"
#include "engine/scene_object.hpp"

namespace hr {

// ---- RewardReporter ----

RewardReporter::RewardReporter(Handler handler)
    : handler_(std::move(handler)), thread_([this] { run(); }) {}

// Rewards already queued are still handled: run() leaves its loop only once the queue is empty,
// and join() waits for that. A handler that blocks therefore blocks destruction too.
RewardReporter::~RewardReporter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so the change cannot fall between the worker testing its wait
        // condition and going to sleep, which would lose the wake-up and hang join().
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void RewardReporter::post(AdReward reward) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(reward));
        // Counted under the same lock as the push, so wait_idle() cannot see a queued reward that
        // is missing from the count.
        ++posted_;
    }
    wake_.notify_one();
}

// Compares counters instead of looking for an empty queue, because run() pops a reward before
// handling it. With one reward in the handler the queue is empty, but posted_ is 1 and handled_ is
// 0, so this still waits. Calling it from inside the handler would wait forever, as that reward is
// counted only after the handler returns.
void RewardReporter::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return handled_ == posted_; });
}

long long RewardReporter::handled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handled_;
}

// Body of the worker thread. thread_ is the last member declared, so the mutex, queue and counters
// are already constructed when this starts; keep it last.
void RewardReporter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, with everything reported
        AdReward r = std::move(queue_.front());
        queue_.pop_front();
        // The handler runs unlocked so that it may take its time, or call handled(), without
        // blocking post() or deadlocking on the mutex.
        lock.unlock();
        if (handler_) handler_(r);
        lock.lock();
        // Raised only after the handler has returned, so a caller released from wait_idle() sees
        // the handler's effects.
        ++handled_;
        idle_.notify_all();
    }
}

// ---- TestAdPanels ----

void TestAdPanels::reflect(Reflect<TestAdPanels>& r) {
    // bind() looks handlers up by these strings, so each name here has to match the one
    // build_panels() passes.
    r.handler("ad_close", &TestAdPanels::ad_close)
        .handler("ad_clicked", &TestAdPanels::ad_clicked)
        .handler("consent_backdrop", &TestAdPanels::consent_backdrop)
        .handler("consent_accept", &TestAdPanels::consent_accept)
        .handler("consent_decline", &TestAdPanels::consent_decline);
}

// The result is used as the key in shown_ and in the console's state output, so changing a string
// changes what QA scripts read.
const char* full_screen_name(TestAdNetwork::FullScreen kind) {
    switch (kind) {
        case TestAdNetwork::FullScreen::AppOpen:
            return "app_open";
        case TestAdNetwork::FullScreen::Interstitial:
            return "interstitial";
        case TestAdNetwork::FullScreen::Rewarded:
            return "rewarded";
        case TestAdNetwork::FullScreen::None:
            break;
    }
    return "none";
}

// ---- TestAdNetwork ----

namespace {

// The object takes ownership of the widget. Callers use the returned reference to parent further
// widgets or to reach the widget for styling and binding.
SceneObject& add_widget(Scene& s, const std::string& name, SceneObject* parent, WidgetKind kind,
                        Anchor anchor, glm::vec2 offset, glm::vec2 size, glm::vec4 color,
                        const std::string& text = {}, float font_size = 48.0f) {
    SceneObject& o = s.create_object(name, parent);
    auto w = std::make_unique<Widget>();
    w->kind = kind;
    w->anchor = anchor;
    w->offset = offset;
    w->size = size;
    w->color = color;
    w->text = text;
    w->font_size = font_size;
    o.set_widget(std::move(w));
    return o;
}

// Resolves the handler name to a method once, when the panels are built. The widget keeps a plain
// pointer to panels, so the component has to exist before this call and stay alive as long as the
// button.
void bind(SceneObject& button, TestAdPanels& panels, const char* handler) {
    Widget* w = button.widget();
    w->handler = handler;
    w->target = &panels;
    w->method = panels.class_info().find_method(handler);
}

constexpr glm::vec4 kInk{0.08f, 0.08f, 0.1f, 1.0f};
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

// settings_ is declared before low_memory_, which reads the limit from it. The limit itself still
// gets ads: with the default 2048, a device reporting 2048 MB is served and one reporting 2047 is
// not. Without on_reward, rewards go to reward_earned().
TestAdNetwork::TestAdNetwork(Engine& engine, Log& log, AdSettings settings, int device_memory_mb,
                             std::filesystem::path consent_file, ConsentScript script,
                             RewardReporter::Handler on_reward)
    : engine_(&engine),
      log_(&log),
      settings_(std::move(settings)),
      low_memory_(device_memory_mb < settings_.low_memory_mb),
      consent_store_(std::move(consent_file)),
      script_(script),
      reporter_(on_reward ? std::move(on_reward)
                          : RewardReporter::Handler([](const AdReward& r) { reward_earned(r); })) {
    if (!settings_.test_mode) {
        log.error("ads: only the test ad network is built in; serving test ads");
    }
    // A decision saved by an earlier run counts from here on: a stored decline keeps enabled()
    // false, and any stored answer makes the consent gate finish without a form.
    decision_ = consent_store_.load(log);
    build_panels(engine);
}

TestAdNetwork::~TestAdNetwork() = default;

// Builds the widgets first, then the component, then the bindings that need both. The raw panel
// and label pointers kept here are used unchecked by later methods, so these objects must stay in
// the overlay while the network is in use.
void TestAdNetwork::build_panels(Engine& engine) {
    Scene& s = engine.overlay();
    SceneObject& root = s.create_object("TestAdNetwork");
    const ClassInfo& info = registry_.add<TestAdPanels>("TestAdPanels");

    const glm::vec4 banner_fill{0.98f, 0.86f, 0.25f, 1.0f};
    auto banner = [&](const char* name, Anchor anchor, float x) {
        SceneObject& b = add_widget(s, name, &root, WidgetKind::Panel, anchor, {x, 12.0f},
                                    {560.0f, 96.0f}, banner_fill);
        b.widget()->style = "ad_banner";
        add_widget(s, std::string(name) + "_Text", &b, WidgetKind::Label, Anchor::Left,
                   {24.0f, -10.0f}, {380.0f, 50.0f}, kInk, "Test ad", 40.0f);
        add_widget(s, std::string(name) + "_Unit", &b, WidgetKind::Label, Anchor::BottomLeft,
                   {24.0f, -8.0f}, {512.0f, 26.0f}, kInk, settings_.banner_unit, 22.0f);
        // Starts hidden; update_banner() shows it once the banner is both wanted and fetched.
        b.hide();
        return &b;
    };
    top_left_.panel = banner("TestAd_TopLeft", Anchor::TopLeft, 12.0f);
    top_right_.panel = banner("TestAd_TopRight", Anchor::TopRight, -12.0f);

    SceneObject& fs = add_widget(s, "TestAd_FullScreen", &root, WidgetKind::Panel, Anchor::Stretch,
                                 {}, {}, {0.1f, 0.12f, 0.2f, 1.0f});
    fs.widget()->style = "ad_full_screen";
    // Only buttons take touches: a screen-filling one under the ad's own elements keeps taps on
    // the ad from reaching the game's buttons beneath it, as a real full-screen ad does.
    SceneObject& fs_backdrop = add_widget(s, "TestAd_Backdrop", &fs, WidgetKind::Button,
                                          Anchor::Stretch, {}, {}, {0.0f, 0.0f, 0.0f, 0.0f});
    fs_backdrop.widget()->style = "backdrop";
    full_screen_title_ =
        add_widget(s, "TestAd_FullScreen_Title", &fs, WidgetKind::Label, Anchor::Center,
                   {0.0f, -120.0f}, {1400.0f, 140.0f}, kWhite, "Test ad", 110.0f)
            .widget();
    full_screen_detail_ =
        add_widget(s, "TestAd_FullScreen_Unit", &fs, WidgetKind::Label, Anchor::Center,
                   {0.0f, 20.0f}, {1400.0f, 60.0f}, {0.8f, 0.85f, 1.0f, 1.0f}, "", 40.0f)
            .widget();
    countdown_ =
        add_widget(s, "TestAd_FullScreen_Countdown", &fs, WidgetKind::Label, Anchor::Center,
                   {0.0f, 160.0f}, {1000.0f, 90.0f}, {1.0f, 0.85f, 0.3f, 1.0f}, "", 64.0f)
            .widget();
    SceneObject& close_btn =
        add_widget(s, "TestAd_Close", &fs, WidgetKind::Button, Anchor::TopRight, {-40.0f, 40.0f},
                   {140.0f, 140.0f}, {0.85f, 0.2f, 0.2f, 1.0f}, "X", 80.0f);
    close_btn.widget()->style = "close";
    close_btn.widget()->back = true;  // a phone's back button closes a full-screen ad
    full_screen_panel_ = &fs;

    SceneObject& form = add_widget(s, "ConsentForm", &root, WidgetKind::Panel, Anchor::Stretch, {},
                                   {}, {0.0f, 0.0f, 0.0f, 0.7f});
    SceneObject& form_backdrop = add_widget(s, "ConsentForm_Backdrop", &form, WidgetKind::Button,
                                            Anchor::Stretch, {}, {}, {0.0f, 0.0f, 0.0f, 0.0f});
    form_backdrop.widget()->style = "backdrop";
    SceneObject& card = add_widget(s, "ConsentForm_Card", &form, WidgetKind::Panel, Anchor::Center,
                                   {}, {1300.0f, 760.0f}, kWhite);
    add_widget(s, "ConsentForm_Title", &card, WidgetKind::Label, Anchor::Top, {0.0f, 50.0f},
               {1200.0f, 90.0f}, kInk, "Your privacy", 72.0f);
    add_widget(
        s, "ConsentForm_Text", &card, WidgetKind::Label, Anchor::Center, {0.0f, -60.0f},
        {1160.0f, 300.0f}, kInk,
        "Haul Road is free because it shows ads.\nMay we and our ad partners use data\n"
        "from this device to choose the ads you see?\nYou can change this later in Settings.",
        40.0f);
    SceneObject& accept =
        add_widget(s, "ConsentForm_Accept", &card, WidgetKind::Button, Anchor::Bottom,
                   {280.0f, -60.0f}, {480.0f, 140.0f}, {0.15f, 0.6f, 0.25f, 1.0f}, "Accept", 56.0f);
    accept.widget()->style = "primary";
    SceneObject& decline = add_widget(s, "ConsentForm_Decline", &card, WidgetKind::Button,
                                      Anchor::Bottom, {-280.0f, -60.0f}, {480.0f, 140.0f},
                                      {0.45f, 0.47f, 0.52f, 1.0f}, "Decline", 56.0f);
    consent_panel_ = &form;

    // The cast holds because info describes TestAdPanels, registered at the top of this method.
    auto& panels = static_cast<TestAdPanels&>(s.add_component(root, info));
    panels.network = this;
    bind(fs_backdrop, panels, "ad_clicked");
    bind(form_backdrop, panels, "consent_backdrop");
    bind(close_btn, panels, "ad_close");
    bind(accept, panels, "consent_accept");
    bind(decline, panels, "consent_decline");
    // Visibility is state here, not just looks: a shown consent panel means a form is waiting for
    // an answer, so both panels have to start hidden.
    fs.hide();
    form.hide();
}

Nanos TestAdNetwork::now() const {
    return engine_->clock().now();
}

// Safe to repeat: a fetch under way keeps its arrival time. With the default 1 s delay, a fetch at
// 10 s arrives at 11 s even if another show asks at 10.5 s. tick() does the arriving.
void TestAdNetwork::fetch(Slot& slot) {
    if (slot.ready || slot.fetching || !enabled()) return;
    slot.fetching = true;
    slot.arrives = now() + seconds_to_nanos(settings_.fetch_delay_s);
}

// Null for None. open_full_screen() dereferences the result unchecked, so it must be given a real
// kind.
TestAdNetwork::Slot* TestAdNetwork::slot_of(FullScreen kind) {
    switch (kind) {
        case FullScreen::AppOpen:
            return &app_open_;
        case FullScreen::Interstitial:
            return &interstitial_;
        case FullScreen::Rewarded:
            return &rewarded_;
        default:
            return nullptr;
    }
}

bool TestAdNetwork::ready(FullScreen kind) const {
    switch (kind) {
        case FullScreen::AppOpen:
            return app_open_.ready;
        case FullScreen::Interstitial:
            return interstitial_.ready;
        case FullScreen::Rewarded:
            return rewarded_.ready;
        default:
            return false;
    }
}

bool TestAdNetwork::top_left_showing() const {
    return top_left_.panel->shown_self();
}
bool TestAdNetwork::top_right_showing() const {
    return top_right_.panel->shown_self();
}

bool TestAdNetwork::consent_form_showing() const {
    return consent_panel_->shown_self();
}

// With the default gap of 30 s, an ad closed at 100 s blocks the next until 130 s. The flag covers
// the time before any ad has closed: last_full_screen_closed_ starts at 0, so without it an ad at
// 5 s of game time would be refused for a close that never happened.
bool TestAdNetwork::full_screen_allowed() const {
    if (on_screen_ != FullScreen::None || consent_panel_->shown_self()) return false;
    return !any_full_screen_closed_ ||
           now() - last_full_screen_closed_ >= seconds_to_nanos(settings_.min_full_screen_gap_s);
}

// Does no checks of its own; callers have confirmed that the slot is ready and the screen is free.
void TestAdNetwork::open_full_screen(FullScreen kind) {
    Slot& slot = *slot_of(kind);
    // Using up the ad must come before the fetch below, since fetch() does nothing for a ready
    // slot.
    slot.ready = false;
    on_screen_ = kind;
    ++shown_[full_screen_name(kind)];
    const std::string* unit = &settings_.interstitial_unit;
    std::string title = "Test ad \xC2\xB7 interstitial";
    if (kind == FullScreen::AppOpen) {
        unit = &settings_.app_open_unit;
        title = "Test ad \xC2\xB7 app open";
    } else if (kind == FullScreen::Rewarded) {
        unit = &settings_.rewarded_unit;
        title = "Test ad \xC2\xB7 rewarded video";
    }
    full_screen_title_->set_text(title);
    full_screen_detail_->set_text("ad unit " + *unit);
    countdown_->set_text("");
    // The countdown is left to tick(), which compares the clock with video_ends_. The next
    // rewarded video is not fetched here but in close().
    if (kind == FullScreen::Rewarded) {
        video_ends_ = now() + seconds_to_nanos(settings_.rewarded_video_s);
        video_earned_ = false;
    } else {
        fetch(slot);  // the next one, while this one shows
    }
    full_screen_panel_->show();
}

// Showing a banner does not use up its slot, so one fetch serves until the slot is reset. While
// fill is off a fetch ends with nothing ready, and a wanted banner then asks again, about once per
// fetch delay.
void TestAdNetwork::update_banner(Banner& b) {
    if (b.wanted && !b.slot.ready && enabled()) fetch(b.slot);
    b.panel->set_shown(b.wanted && b.slot.ready && enabled());
}

// Each call is counted, but only the first acts. The following scene in build order loads either
// way: at once on a low-memory device, otherwise from tick() after the start-up delay.
void TestAdNetwork::initialize() {
    count("initialize");
    if (initialised_) return;
    initialised_ = true;
    const int next = engine_->active_build_index() + 1;
    if (low_memory_) {
        log_->debug("ads: off on this device (below " + std::to_string(settings_.low_memory_mb) +
                    " MB)");
        engine_->load(next, LoadMode::Background);
        return;
    }
    next_scene_ = next;
    next_scene_at_ = now() + seconds_to_nanos(settings_.initialise_delay_s);
    start_serving();
}

// The flag comes first because fetch() refuses while enabled() is false. Consent answers also call
// this directly, which is why the scene change stays in initialize().
void TestAdNetwork::start_serving() {
    initialised_ = true;
    fetch(interstitial_);
    fetch(rewarded_);
    if (settings_.app_open_enabled) fetch(app_open_);
}

// Expects decision_ to be Declined already. Then enabled() is false, and neither update_banner()
// nor the rewarded fetch inside close() can start a new fetch.
void TestAdNetwork::withdraw_ads() {
    for (Banner* b : {&top_left_, &top_right_}) {
        b->wanted = false;
        update_banner(*b);
    }
    // Resetting the whole slot also cancels a fetch under way, which tick() would otherwise turn
    // into a ready ad.
    for (Slot* s : {&interstitial_, &rewarded_, &app_open_, &top_left_.slot, &top_right_.slot})
        *s = Slot{};
    close();
}

void TestAdNetwork::show_app_open_ad() {
    count("show_app_open_ad");
    if (!enabled() || !settings_.app_open_enabled) return;
    if (!app_open_.ready) {
        fetch(app_open_);
        return;
    }
    // An ad refused here stays ready, so a later call can show it without another fetch.
    if (full_screen_allowed()) open_full_screen(FullScreen::AppOpen);
}

void TestAdNetwork::show_interstitial() {
    count("show_interstitial");
    if (!enabled()) return;
    if (!interstitial_.ready) {
        fetch(interstitial_);
        return;
    }
    if (full_screen_allowed()) open_full_screen(FullScreen::Interstitial);
}

void TestAdNetwork::show_rewarded_video() {
    count("show_rewarded_video");
    // Reset before the early returns, so a request that shows nothing does not leave the previous
    // video's Earned to be read as its own result.
    video_state_ = RewardedVideoState::NotShown;
    if (!enabled()) return;
    if (!rewarded_.ready) {
        fetch(rewarded_);
        return;
    }
    // Repeats just the screen and form checks of full_screen_allowed(), leaving out its gap: after
    // an interstitial closed at 100 s, a video asked for at 105 s may open.
    if (on_screen_ == FullScreen::None && !consent_panel_->shown_self()) {
        open_full_screen(FullScreen::Rewarded);
        video_state_ = RewardedVideoState::Showing;
    }
}

void TestAdNetwork::show_top_left_banner() {
    count("show_top_left_banner");
    if (!enabled()) return;
    // The wish outlives this call: if nothing is fetched yet, tick() brings the banner up when it
    // arrives. A request made while ads are disabled is not remembered and has to be made again.
    top_left_.wanted = true;
    update_banner(top_left_);
}
void TestAdNetwork::show_top_right_banner() {
    count("show_top_right_banner");
    if (!enabled()) return;
    top_right_.wanted = true;
    update_banner(top_right_);
}
void TestAdNetwork::hide_top_left_banner() {
    count("hide_top_left_banner");
    // The fetched ad is kept, so showing the banner again needs no new fetch.
    top_left_.wanted = false;
    update_banner(top_left_);
}
void TestAdNetwork::hide_top_right_banner() {
    count("hide_top_right_banner");
    top_right_.wanted = false;
    update_banner(top_right_);
}

// A full-screen fetch already under way when fill goes off still finishes, but tick() then copies
// fill_ into ready and the slot stays empty.
void TestAdNetwork::set_fill(bool on) {
    fill_ = on;
    if (!on) {
        // Nothing ready any more: what was fetched is withdrawn, as an empty network's would be.
        for (Slot* s : {&interstitial_, &rewarded_, &app_open_})
            s->ready = false;
        return;
    }
    if (!enabled()) return;
    fetch(interstitial_);
    fetch(rewarded_);
    if (settings_.app_open_enabled) fetch(app_open_);
}

// Ends the video early by the same steps tick() takes at its natural end. Setting video_earned_
// before posting keeps tick() from reporting the same video a second time. The ad stays on screen
// until close().
bool TestAdNetwork::earn() {
    if (on_screen_ != FullScreen::Rewarded || video_earned_) return false;
    video_earned_ = true;
    video_state_ = RewardedVideoState::Earned;
    countdown_->set_text("Reward earned \xE2\x80\x94 close the video");
    reporter_.post(AdReward{"test_reward", 1});
    // The report comes on the network's thread; whoever asked waits for it to be handled so the
    // next thing they look at sees the done flag.
    reporter_.wait_idle();
    return true;
}

void TestAdNetwork::clicked() {
    // A test ad leads nowhere; the click is only counted.
    if (on_screen_ != FullScreen::None) count("ad_clicked");
}

// The gap before the next interstitial or app-open ad is measured from here. An earned video keeps
// its Earned state after closing, so the game can still read the result.
bool TestAdNetwork::close() {
    if (on_screen_ == FullScreen::None) return false;
    const FullScreen kind = on_screen_;
    on_screen_ = FullScreen::None;
    full_screen_panel_->hide();
    any_full_screen_closed_ = true;
    last_full_screen_closed_ = now();
    if (kind == FullScreen::Rewarded) {
        if (!video_earned_) video_state_ = RewardedVideoState::ClosedEarly;
        fetch(rewarded_);
    }
    return true;
}

// The clock is read once, so every step below judges the frame by the same time. Fetches arrive
// before the banners are updated, which lets a banner appear in the frame its ad arrives.
void TestAdNetwork::tick() {
    const Nanos t = now();
    for (Slot* s : {&interstitial_, &rewarded_, &app_open_, &top_left_.slot, &top_right_.slot}) {
        if (s->fetching && t >= s->arrives) {
            s->fetching = false;
            s->ready = fill_;
        }
    }
    update_banner(top_left_);
    update_banner(top_right_);

    if (on_screen_ == FullScreen::Rewarded && !video_earned_) {
        if (t >= video_ends_) {
            video_earned_ = true;
            video_state_ = RewardedVideoState::Earned;
            countdown_->set_text("Reward earned \xE2\x80\x94 close the video");
            reporter_.post(AdReward{"test_reward", 1});
            // Otherwise the handler may finish some frames later, depending on thread timing.
            if (deterministic_) reporter_.wait_idle();
        } else {
            // Rounds up, so 14.2 s left reads as 15. The small subtraction keeps floating-point
            // noise just above a whole number, such as 14.0000000001, from showing 15 instead of
            // 14.
            const auto left =
                static_cast<long long>(std::ceil(nanos_to_seconds(video_ends_ - t) - 1e-9));
            countdown_->set_text("Reward in " + std::to_string(left) + " s");
        }
    }

    if (scripted_answer_) {
        // Cleared before answering, because the answer runs the caller's callback; if that opens
        // another form, the flag it sets must survive.
        scripted_answer_ = false;
        consent_answer(script_ == ConsentScript::Accept ? ConsentDecision::Accepted
                                                        : ConsentDecision::Declined);
    }

    // Searches from the start again after each delivery. A callback may queue further completions,
    // which invalidates deque iterators, so the entry is moved out and erased before it is called.
    // Among those due, the one queued first goes first, whatever their due times.
    for (;;) {
        auto due = completions_.end();
        for (auto it = completions_.begin(); it != completions_.end(); ++it) {
            if (it->at <= t) {
                due = it;
                break;
            }
        }
        if (due == completions_.end()) break;
        PendingCompletion c = std::move(*due);
        completions_.erase(due);
        if (c.done) c.done(c.error);
    }

    if (next_scene_ && t >= next_scene_at_) {
        const int next = *next_scene_;
        // Cleared before loading, so the load is requested once and not again on the next frame.
        next_scene_.reset();
        engine_->load(next, LoadMode::Background);
    }
}

// ---- Consent ----

void TestAdNetwork::deliver_later(Completion done, std::optional<ConsentError> error, Nanos delay) {
    // Even with a delay of 0 the callback waits for tick(), so it never runs inside the call that
    // asked for it.
    completions_.push_back({std::move(done), std::move(error), now() + delay});
}

void TestAdNetwork::request_consent_info_update(const ConsentRequestParameters& /*params*/,
                                                Completion done) {
    count("consent_update");
    std::optional<ConsentError> error;
    if (script_ == ConsentScript::UpdateError) {
        error = ConsentError{1, "the consent information could not be updated (test network)"};
    }
    deliver_later(std::move(done), std::move(error), seconds_to_nanos(settings_.consent_delay_s));
}

void TestAdNetwork::load_and_show_consent_form_if_required(Completion done) {
    count("consent_form");
    if (script_ == ConsentScript::FormError) {
        deliver_later(std::move(done),
                      ConsentError{2, "the consent form could not be loaded (test network)"}, 0);
        return;
    }
    // Any stored answer, a decline included, means no form is required, and the caller is told so
    // without an error.
    if (decision_) {
        deliver_later(std::move(done), std::nullopt, 0);
        return;
    }
    show_consent_form(std::move(done));
}

void TestAdNetwork::show_privacy_options_form(Completion done) {
    count("privacy_options");
    // Set only when this call will open the form. If the first-time form is already up, it must
    // not be treated as a later change, or accepting it would start the network ahead of the gate.
    if (!consent_panel_->shown_self()) options_form_ = true;
    show_consent_form(std::move(done));
}

void TestAdNetwork::show_consent_form(Completion done) {
    // A form already up keeps its first caller; a second ask completes at once.
    if (consent_panel_->shown_self()) {
        deliver_later(std::move(done), std::nullopt, 0);
        return;
    }
    form_done_ = std::move(done);
    consent_panel_->show();
    if (script_ == ConsentScript::Accept || script_ == ConsentScript::Decline) {
        // The answer is left to tick() so that the caller's callback does not run inside its own
        // request.
        scripted_answer_ = true;
    }
}

// Does nothing without a form on screen, so a scripted answer that comes after the player's has no
// effect.
void TestAdNetwork::consent_answer(ConsentDecision decision) {
    if (!consent_panel_->shown_self()) return;
    decision_ = decision;
    consent_store_.save(decision, *log_);
    consent_panel_->hide();
    // Copied and cleared before the callback below, which may open a form of its own.
    const bool later = options_form_;
    options_form_ = false;
    if (decision == ConsentDecision::Declined) {
        withdraw_ads();
    } else if (later && !low_memory_) {
        // Fetch again what a decline dropped; when the first answer was a decline, the gate
        // never started the network, and this starts it.
        start_serving();
    }
    // Emptied before the call for the same reason: a form opened by the callback stores its own
    // completion in form_done_. The explicit null is needed because a moved-from std::function has
    // no guaranteed value.
    Completion done = std::move(form_done_);
    form_done_ = nullptr;
    if (done) done(std::nullopt);
}

// Stricter than enabled(): with no decision yet this is false, while enabled() rules out only a
// decline.
bool TestAdNetwork::can_request_ads() const {
    return decision_ == ConsentDecision::Accepted;
}

}  // namespace hr
