#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace hr {

// The game's error and debug logs. Every line goes to standard error as it is written and is
// also kept until someone drains it (the QA console's `state` reports the lines since the last
// drain). Safe to write from any thread: the ad network reports on its own.
class Log {
  public:
    enum class Level { Debug, Error };
    struct Line {
        Level level;
        std::string text;
    };

    explicit Log(bool echo_to_stderr = true) : echo_(echo_to_stderr) {}

    void error(std::string_view text) { write(Level::Error, text); }
    void debug(std::string_view text) { write(Level::Debug, text); }
    void write(Level level, std::string_view text);

    // Lines written since the last call, oldest first.
    std::vector<Line> drain();
    // Everything still kept, without draining (tests).
    std::vector<Line> peek() const;

    // Debug lines can come every frame; past this many undrained lines the oldest are dropped.
    static constexpr std::size_t kMaxKeptLines = 10'000;

  private:
    bool echo_;
    mutable std::mutex mutex_;
    std::deque<Line> lines_;
};

}  // namespace hr
