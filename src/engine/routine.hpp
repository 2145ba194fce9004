#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/time.hpp"

namespace hr {

class Component;
class RoutineScheduler;

// A routine: a C++20 coroutine that runs some steps, waits in game time and goes on.
//
//     Routine LoadLevel() {
//         show(ADLoading_Pnl);
//         co_await seconds(3);
//         ...
//     }
//
// A routine is owned by the component that started it, runs on the main thread, and is resumed by
// its scene's scheduler in the order routines were started. It ends when its body returns, when it
// is stopped by name, when its component's object is hidden, and when its scene ends; an ended
// routine is destroyed without being resumed again.
class Routine {
  public:
    struct promise_type {
        Nanos deadline = 0;
        std::int64_t wait_frame = 0;  // the frame the current wait began in
        RoutineScheduler* scheduler = nullptr;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    Handle handle() const { return handle_; }

  private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Awaitable: suspend until `duration` of game time has passed. A wait never ends in the frame it
// began in, so a zero wait (or a frozen clock's) resumes in a later frame, never in the same one.
struct GameTimeWait {
    Nanos duration;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

inline GameTimeWait seconds(double s) {
    return GameTimeWait{seconds_to_nanos(s)};
}
inline GameTimeWait next_frame() {
    return GameTimeWait{0};
}

// Runs the routines of one scene. Resumes, in start order, every routine whose deadline has come.
class RoutineScheduler {
  public:
    explicit RoutineScheduler(const Clock& clock) : clock_(&clock) {}
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Takes the routine and runs it at once up to its first wait (or its end).
    // Errors escaping a routine end it and are reported through `on_error`.
    void start(Component* owner, std::string name, Routine routine);
    // Ends every routine of `owner` with that name (all of them when `name` is empty).
    // Safe from inside a routine, also the one being stopped: it runs on to its next wait and is
    // never resumed again.
    void stop(const Component* owner, std::string_view name);
    void stop_all(const Component* owner) { stop(owner, {}); }
    void stop_everything();

    // One step: resume every routine started before this step whose deadline is due.
    void step();

    Nanos now() const { return clock_->now(); }
    std::int64_t frame() const { return clock_->frame(); }
    std::size_t running_count() const;
    bool is_running(const Component* owner, std::string_view name) const;
    // Names of the routines still running, in start order (for debugging and the QA state).
    std::vector<std::string> running_names() const;

    using ErrorSink = void (*)(void* context, const std::string& routine, const std::string& what);
    void set_error_sink(ErrorSink sink, void* context) {
        error_sink_ = sink;
        error_context_ = context;
    }

  private:
    struct Entry {
        Component* owner;
        std::string name;
        Routine routine;
        bool stopped = false;
    };
    void resume(Entry& e);
    void sweep();

    const Clock* clock_;
    std::vector<Entry> entries_;
    int stepping_ = 0;
    bool needs_sweep_ = false;
    ErrorSink error_sink_ = nullptr;
    void* error_context_ = nullptr;
};

}  // namespace hr
