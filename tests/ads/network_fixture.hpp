#pragma once

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ads/test_ad_network.hpp"
#include "support/temp_dir.hpp"
#include "support/test_world.hpp"

namespace hr::test {

// Settings with round numbers of frames, so expectations read as seconds.
inline AdSettings quick_settings() {
    AdSettings s;
    s.fetch_delay_s = 1.0;
    s.consent_delay_s = 0.5;
    s.initialise_delay_s = 1.0;
    s.min_full_screen_gap_s = 10.0;
    s.rewarded_video_s = 5.0;
    s.low_memory_mb = 2048;
    return s;
}

inline int frames_for(double seconds) {
    return static_cast<int>((seconds_to_nanos(seconds) + kHeadlessFrameNs - 1) / kHeadlessFrameNs);
}

// A world of two empty scenes with the test network in its overlay; rewards are recorded with
// the thread they came on instead of going to the game's handler.
struct NetworkWorld {
    std::shared_ptr<TempDir> dir_owner;
    std::filesystem::path dir;  // the data folder: share it between worlds for a "next run"
    std::mutex mutex;
    std::vector<std::thread::id> reward_threads;
    std::unique_ptr<TestAdNetwork> net;  // outlives the world, as in the game
    TestWorld world{{"First", "{}"}, {"Second", "{}"}};

    explicit NetworkWorld(int memory_mb = 8000, ConsentScript script = ConsentScript::Player,
                          std::filesystem::path data_dir = {})
        : dir_owner(data_dir.empty() ? std::make_shared<TempDir>() : nullptr),
          dir(data_dir.empty() ? dir_owner->path : data_dir) {
        world.engine->open("First");
        // One network per engine: its panels have fixed names in the overlay.
        net = std::make_unique<TestAdNetwork>(
            *world.engine, world.log, quick_settings(), memory_mb, dir / kConsentFileName, script,
            [this](const AdReward&) {
                std::lock_guard<std::mutex> lock(mutex);
                reward_threads.push_back(std::this_thread::get_id());
            });
        net->set_deterministic(true);
    }
    std::size_t rewards() {
        std::lock_guard<std::mutex> lock(mutex);
        return reward_threads.size();
    }
    void seconds(double s) { world.frames(frames_for(s)); }
    // Starts ads and lets everything be fetched.
    void start() {
        net->initialize();
        seconds(1.1);
    }
};

}  // namespace hr::test
