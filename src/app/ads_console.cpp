/*
 * Gives QA an "ad" command and an "ads" section in the console's state. The command drives the
 * same TestAdNetwork methods as the overlay's buttons or adds test controls, and the section reads
 * the results back, so a script can act and then check.
 */
#include "app/ads_console.hpp"

#include "ads/test_ad_network.hpp"
#include "app/qa_console.hpp"

namespace hr {

// Both lambdas hold the network by reference, so it must outlive any use of them by the console.
void add_ads_console(QaConsole& console, TestAdNetwork& network) {
    console.add_command("ad", [&network](const QaConsole::Args& args) -> std::string {
        const std::string usage = "'ad' takes 'fill on', 'fill off', 'earn' or 'close'";
        // An empty reply means the command was carried out; any text says why it was not.
        if (args.empty()) return usage;
        if (args[0] == "fill" && args.size() == 2 && (args[1] == "on" || args[1] == "off")) {
            network.set_fill(args[1] == "on");
            return {};
        }
        if (args[0] == "earn" && args.size() == 1) {
            // earn() waits for the reward handler, so a state read after this command already
            // includes the reward in rewards_reported.
            return network.earn() ? std::string() : "no rewarded video is playing";
        }
        if (args[0] == "close" && args.size() == 1) {
            return network.close() ? std::string() : "no full-screen ad is showing";
        }
        return usage;
    });
    console.add_section([&network](nlohmann::json& s) {
        nlohmann::json ready = nlohmann::json::object();
        for (auto k : {TestAdNetwork::FullScreen::Interstitial, TestAdNetwork::FullScreen::Rewarded,
                       TestAdNetwork::FullScreen::AppOpen}) {
            ready[full_screen_name(k)] = network.ready(k);
        }
        // Copied once, so the test for a missing decision and the dereference below look at the
        // same value.
        const auto decision = network.decision();
        s["ads"] = {
            {"enabled", network.enabled()},
            {"test_mode", network.settings().test_mode},
            {"fill", network.fill()},
            {"banners",
             {{"top_left", network.top_left_showing()},
              {"top_right", network.top_right_showing()}}},
            {"on_screen", network.on_screen() == TestAdNetwork::FullScreen::None
                              ? nlohmann::json(nullptr)
                              : nlohmann::json(full_screen_name(network.on_screen()))},
            {"consent_form", network.consent_form_showing()},
            {"consent", !decision                                ? "none"
                        : *decision == ConsentDecision::Accepted ? "accepted"
                                                                 : "declined"},
            {"ready", ready},
            {"calls", network.calls()},
            {"shown", network.shown()},
            {"rewards_reported", network.rewards_reported()},
        };
    });
}

}  // namespace hr
