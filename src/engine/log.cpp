/*
 * Keeps every line in a bounded queue and echoes runs of equal lines in short form. One mutex
 * covers both the queue and the echo state, so each public call takes it once and echo_repeats
 * relies on its caller holding it.
 */
#include "engine/log.hpp"

#include <cstdio>

namespace hr {

namespace {
const char* tag(Log::Level level) {
    return level == Log::Level::Error ? "[error]" : "[debug]";
}
}  // namespace

Log::~Log() {
    // A run still open at the end has no following line to report it.
    std::lock_guard lock(mutex_);
    echo_repeats();
}

void Log::echo_repeats() {
    if (echo_ && repeats_ > 0) {
        std::fprintf(echo_, "%s (the line above %ld more time%s)\n", tag(last_level_), repeats_,
                     repeats_ == 1 ? "" : "s");
    }
    repeats_ = 0;
}

void Log::write(Level level, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (echo_) {
        if (level == last_level_ && text == last_echoed_) {
            ++repeats_;
        } else {
            // Must come before last_level_ changes, since the summary carries the old line's tag:
            // four equal errors end as "[error] (the line above 3 more times)".
            echo_repeats();
            std::fprintf(echo_, "%s %.*s\n", tag(level), static_cast<int>(text.size()),
                         text.data());
            last_echoed_ = text;
            last_level_ = level;
        }
    }
    if (lines_.size() >= kMaxKeptLines) lines_.pop_front();
    lines_.push_back({level, std::string(text)});
}

std::vector<Log::Line> Log::drain() {
    std::lock_guard lock(mutex_);
    std::vector<Line> out(std::make_move_iterator(lines_.begin()),
                          std::make_move_iterator(lines_.end()));
    lines_.clear();
    return out;
}

std::vector<Log::Line> Log::peek() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

}  // namespace hr
