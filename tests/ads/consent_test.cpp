// The consent facility: the form when no decision is kept, the decision's own file, a damaged
// file, and the failures QA can script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "engine/log.hpp"
#include "network_fixture.hpp"

namespace hr::test {
namespace {

// Runs the test network's consent side through asking, deciding, changing the decision and keeping
// it on disk. Tests pass completions made by record() to the network, answer the form by pressing
// its named buttons through the engine, and then read the network's state. A second NetworkWorld
// on the same folder plays the next run and starts from whatever the first left there. Calls are
// counted, so a completion that never came (0) differs from one that came twice (2), while error
// holds the last call's result.
struct Outcome {
    int calls = 0;
    std::optional<ConsentError> error;
};
// The returned closure holds a reference to the outcome, not a copy, so the outcome must still
// exist whenever the network calls back.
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
    // quick_settings makes the consent delay 0.5 s. The frames that cover it must not complete the
    // update; the one after them must.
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

    // Passing w.dir leaves this world without a TempDir of its own. The folder belongs to w, which
    // therefore has to stay alive while next uses it.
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
    // The fetch delay is 1.0 s in quick_settings, so 1.1 s is enough for the banners to arrive.
    w.seconds(1.1);
    // The ads must really be up and ready here, or the checks after the decline would pass without
    // proving anything.
    ASSERT_TRUE(w.net->top_left_showing() && w.net->top_right_showing());
    ASSERT_TRUE(w.net->ready(TestAdNetwork::FullScreen::Interstitial));

    w.net->show_privacy_options_form(record(options));
    ASSERT_TRUE(w.world.engine->press("consent_decline"));
    EXPECT_EQ(options.calls, 1);
    // No frame runs between the press and these checks, so the decline has to take effect within
    // press() itself.
    EXPECT_FALSE(w.net->top_left_showing()) << "down in the same frame";
    EXPECT_FALSE(w.net->top_right_showing());
    EXPECT_FALSE(w.net->serving());
    for (auto k : {TestAdNetwork::FullScreen::Interstitial, TestAdNetwork::FullScreen::Rewarded,
                   TestAdNetwork::FullScreen::AppOpen})
        EXPECT_FALSE(w.net->ready(k)) << "what was fetched is dropped";
    // Requests made while ads are declined must be dropped, not queued: the banner asked for here
    // is still down after the later accept.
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
    // The decline dropped the fetched interstitial, so a new one needs the 1.0 s fetch delay again
    // before it can be shown.
    w.seconds(1.1);
    w.net->show_interstitial();
    EXPECT_EQ(w.net->on_screen(), TestAdNetwork::FullScreen::Interstitial);
}

TEST(Consent, AnAcceptAfterAFirstDeclineStartsTheAdsTheGateNeverStarted) {
    NetworkWorld w;
    Outcome form, options;
    w.net->load_and_show_consent_form_if_required(record(form));
    ASSERT_TRUE(w.world.engine->press("consent_decline"));
    // start() is not called in this test, so initialize() has never run. The accept below has to
    // bring the network into service by itself.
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
    // Among the texts are JSON cut off midway, JSON that is not an object, and an object with an
    // unknown decision word. The inner scope closes the stream, so the text is on disk before the
    // world reads it.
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

std::vector<std::filesystem::path> kept_aside(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // rfind with position 0 can match only at the start of the name, which makes this a prefix
        // test; whatever follows the prefix is free to vary.
        if (entry.path().filename().string().rfind(std::string(kConsentFileName) + ".damaged-",
                                                   0) == 0)
            out.push_back(entry.path());
    }
    return out;
}

std::string bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What is in the decision file's place may be no file at all, or one no decision could be: a
// FIFO (whose open would wait for a writer for ever), a link to an endless device, a file far
// larger than a decision. None holds up the start or is read whole; each counts as no decision
// and is kept aside, and the next decision is kept as usual.
TEST(Consent, WhatIsNoDecisionFileIsKeptAsideWithoutWaitingOrReadingItWhole) {
    const std::string decision = R"({"decision": "accepted"})";
    // Each case puts something in the decision file's place and gives the words the logged error
    // must contain.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* why;
    } cases[] = {
        {"Fifo", [](const auto& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); },
         "is not a regular file"},
        {"LinkToAnEndlessDevice",
         [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); },
         "is not a regular file"},
        {"Oversized",
         [&](const auto& f) {
             // The 24 characters of a valid decision plus 65536 spaces make 65560 bytes. JSON
             // allows trailing spaces, so size alone is the reason to refuse it; a store that read
             // it all would find "accepted".
             std::ofstream(f) << decision << std::string(ConsentStore::kMaxFileBytes, ' ');
         },
         "is larger than 65536 bytes"},
        {"Garbage", [](const auto& f) { std::ofstream(f) << "{\"decision\": \"acc"; },
         "is not valid JSON"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::filesystem::path file = dir.path / kConsentFileName;
        c.make(file);
        // symlink_status looks at the entry itself, so the link is noted as a link and not as the
        // device it points to. The same check on the kept entry shows that it was moved, not
        // copied through.
        const auto what = std::filesystem::symlink_status(file).type();
        // Before the store opened a FIFO without waiting, this would have held it: after two
        // seconds a writer comes by, so such a wait shows as time, not as a hung test.
        std::atomic<bool> done{false};
        // Waits at most 200 times 10 ms, about 2 s, and leaves early once the world has been
        // built.
        std::thread writer([&] {
            for (int i = 0; i < 200 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of blocking
            // this thread. Without O_CREAT or O_TRUNC the open neither creates a file nor empties
            // one.
            const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        NetworkWorld w(8000, ConsentScript::Player, dir.path);
        const auto took = std::chrono::steady_clock::now() - start;
        done = true;
        // The join comes before the next ASSERT: a failed ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the whole program.
        writer.join();
        // The limit lies well below the writer's 2 s, so a start that waited for the writer fails
        // here.
        EXPECT_LT(took, std::chrono::seconds(1)) << c.name;
        EXPECT_FALSE(w.net->decision()) << c.name;
        ASSERT_EQ(w.world.errors().size(), 1u) << c.name;
        EXPECT_NE(w.world.errors()[0].find(c.why), std::string::npos) << w.world.errors()[0];
        const auto kept = kept_aside(dir.path);
        ASSERT_EQ(kept.size(), 1u) << c.name;
        EXPECT_NE(w.world.errors()[0].find(kept[0].string()), std::string::npos)
            << w.world.errors()[0];
        EXPECT_EQ(std::filesystem::symlink_status(kept[0]).type(), what) << c.name;

        Outcome form;
        w.net->load_and_show_consent_form_if_required(record(form));
        ASSERT_TRUE(w.world.engine->press("consent_decline")) << c.name;
        // The new decision must be a regular file in its own right, not something written through
        // a link left at that name.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        NetworkWorld next(8000, ConsentScript::Player, dir.path);
        EXPECT_EQ(next.net->decision(), ConsentDecision::Declined) << c.name;
        EXPECT_TRUE(next.world.errors().empty()) << c.name;
    }
    // Text that is the JSON of no decision is kept as it was.
    TempDir dir;
    // The temporary stream closes at the end of this statement, so the text is complete before the
    // world starts.
    std::ofstream(dir.path / kConsentFileName) << R"({"decision": "perhaps"})";
    NetworkWorld w(8000, ConsentScript::Player, dir.path);
    const auto kept = kept_aside(dir.path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(bytes_of(kept[0]), R"({"decision": "perhaps"})");
}

// A link planted at the temporary file's name must not have the decision written through it.
TEST(Consent, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
    TempDir dir;
    const std::filesystem::path target = dir.path / "precious.txt";
    std::ofstream(target) << "keep me";
    const std::filesystem::path tmp = dir.path / (std::string(kConsentFileName) + ".tmp");
    // Opening the temporary name for writing without care would follow this link and overwrite
    // precious.txt.
    std::filesystem::create_symlink(target, tmp);
    {
        NetworkWorld w(8000, ConsentScript::Player, dir.path);
        Outcome form;
        w.net->load_and_show_consent_form_if_required(record(form));
        ASSERT_TRUE(w.world.engine->press("consent_accept"));
        EXPECT_TRUE(w.world.errors().empty());
    }
    EXPECT_EQ(bytes_of(target), "keep me");
    // Asks about the link itself; exists(tmp) would follow it, and would also be false for a link
    // whose target was gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
    NetworkWorld next(8000, ConsentScript::Player, dir.path);
    EXPECT_EQ(next.net->decision(), ConsentDecision::Accepted);
}

TEST(Consent, ScriptedOutcomesCompleteOnceEach) {
    struct Case {
        ConsentScript script;
        bool update_error, form_error, may_request;
    };
    // A decline is an answer, not an error: its form completes without one, yet ads stay off. Only
    // Accept allows requests.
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
        // 0.6 s outlasts the 0.5 s consent delay.
        w.seconds(0.6);
        ASSERT_EQ(update.calls, 1);
        EXPECT_EQ(update.error.has_value(), c.update_error);
        if (c.update_error) {
            EXPECT_FALSE(w.net->can_request_ads());
            continue;  // the gate goes on without the form
        }
        w.net->load_and_show_consent_form_if_required(record(form));
        // Nothing is pressed here; the script answers in the player's place within two frames.
        w.world.frames(2);
        ASSERT_EQ(form.calls, 1);
        EXPECT_EQ(form.error.has_value(), c.form_error);
        EXPECT_FALSE(w.net->consent_form_showing());
        EXPECT_EQ(w.net->can_request_ads(), c.may_request);
    }
}

}  // namespace
}  // namespace hr::test
