#include "engine/routine.hpp"

#include <algorithm>

namespace hr {

void GameTimeWait::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.deadline = p.scheduler->now() + (duration > 0 ? duration : 0);
    p.wait_frame = p.scheduler->frame();
}

void RoutineScheduler::start(Component* owner, std::string name, Routine routine) {
    if (!routine.valid()) return;
    routine.handle().promise().scheduler = this;
    // The entry is stored before the first resume, so the routine can stop itself (or start
    // others) while it runs its first steps.
    entries_.push_back(Entry{owner, std::move(name), std::move(routine)});
    ++stepping_;
    resume(entries_.back());
    --stepping_;
    needs_sweep_ = true;
    if (stepping_ == 0) sweep();
}

void RoutineScheduler::stop(const Component* owner, std::string_view name) {
    for (auto& e : entries_) {
        if (e.owner == owner && (name.empty() || e.name == name)) e.stopped = true;
    }
    needs_sweep_ = true;
    if (stepping_ == 0) sweep();
}

void RoutineScheduler::stop_everything() {
    for (auto& e : entries_)
        e.stopped = true;
    needs_sweep_ = true;
    if (stepping_ == 0) sweep();
}

void RoutineScheduler::resume(Entry& e) {
    // `e` may move while the routine runs (it can start another routine): keep what we need.
    Routine::Handle h = e.routine.handle();
    std::string name = e.name;
    h.resume();
    if (auto err = h.promise().error) {
        h.promise().error = nullptr;
        if (error_sink_) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& ex) {
                error_sink_(error_context_, name, ex.what());
            } catch (...) {
                error_sink_(error_context_, name, "unknown error");
            }
        }
    }
}

void RoutineScheduler::step() {
    const Nanos t = clock_->now();
    const std::int64_t frame = clock_->frame();
    ++stepping_;
    // Only routines that existed when the step began are considered: one started during the
    // step has just run to its first wait and must not be resumed again in the same step.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Entry& e = entries_[i];
        if (e.stopped || e.routine.done()) continue;
        const auto& p = e.routine.handle().promise();
        if (p.deadline > t || p.wait_frame >= frame) continue;
        resume(e);
    }
    --stepping_;
    needs_sweep_ = true;
    if (stepping_ == 0) sweep();
}

void RoutineScheduler::sweep() {
    if (!needs_sweep_) return;
    needs_sweep_ = false;
    std::erase_if(entries_, [](const Entry& e) { return e.stopped || e.routine.done(); });
}

std::size_t RoutineScheduler::running_count() const {
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [](auto& e) { return !e.stopped && !e.routine.done(); }));
}

bool RoutineScheduler::is_running(const Component* owner, std::string_view name) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](auto& e) {
        return e.owner == owner && e.name == name && !e.stopped && !e.routine.done();
    });
}

std::vector<std::string> RoutineScheduler::running_names() const {
    std::vector<std::string> out;
    for (auto& e : entries_) {
        if (!e.stopped && !e.routine.done()) out.push_back(e.name);
    }
    return out;
}

}  // namespace hr
