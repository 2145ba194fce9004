#pragma once

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace hr {

// The game's error and debug logs. Every line goes to standard error as it is written and is
// also kept until someone drains it (the QA console's `state` reports the lines since the last
// drain). A line written again and again in a row (the slope assist logs its case every frame)
// is echoed once, and how many more times it came is echoed when another line follows; every
// one of them is kept. Safe to write from any thread: the ad network reports on its own.
class Log {
  public:
    enum class Level { Debug, Error };
    struct Line {
        Level level;
        std::string text;
    };

    explicit Log(bool echo_to_stderr = true) : echo_(echo_to_stderr ? stderr : nullptr) {}
    // Echoes to `sink` instead (tests); nullptr echoes nothing.
    explicit Log(std::FILE* sink) : echo_(sink) {}
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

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
    void echo_repeats();  // with the mutex held

    std::FILE* echo_;
    std::string last_echoed_;
    Level last_level_ = Level::Debug;
    long repeats_ = 0;  // of the last line echoed, not echoed again
    mutable std::mutex mutex_;
    std::deque<Line> lines_;
};

}  // namespace hr
