#include "engine/log.hpp"

#include <cstdio>

namespace hr {

void Log::write(Level level, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (echo_) {
        std::fprintf(stderr, "%s %.*s\n", level == Level::Error ? "[error]" : "[debug]",
                     static_cast<int>(text.size()), text.data());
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
