// A call's stop request. The host supplies a check that is asked on the
// calling thread only, between units of work and at most once per interval
// (10 ms unless the tests ask for every poll); once it asks to stop, a flag that every worker reads at its
// next unit says so, and stays set for the rest of the call. Work that sees
// the flag returns early; the caller of the whole computation then discards
// what it holds and reports the call as cancelled.
#ifndef VORN_FOUNDATION_CANCELLATION_HPP
#define VORN_FOUNDATION_CANCELLATION_HPP

#include <atomic>
#include <chrono>
#include <thread>

namespace vorn {

class Cancellation {
public:
    // True asks the call to stop. Called on the calling thread only.
    using Check = bool (*)(void *host);
    static constexpr std::chrono::milliseconds check_interval{10};

    Cancellation() = default;  // never stops
    Cancellation(Check check, void *host, std::chrono::steady_clock::duration interval = check_interval);
    Cancellation(const Cancellation &) = delete;
    Cancellation &operator=(const Cancellation &) = delete;

    // Between units of work, on any thread: whether the call is to stop. On
    // the calling thread the host's check is asked when it is due.
    bool poll();
    // The flag alone, never the host.
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
    void stop() { stopped_.store(true, std::memory_order_relaxed); }

private:
    Check check_ = nullptr;
    void *host_ = nullptr;
    std::chrono::steady_clock::duration interval_{check_interval};
    std::thread::id caller_;
    std::chrono::steady_clock::time_point next_check_;
    std::atomic<bool> stopped_{false};
};

// Null stands for a call that is never stopped.
inline bool stop_requested(Cancellation *cancellation) {
    return cancellation != nullptr && cancellation->poll();
}
inline bool was_stopped(const Cancellation *cancellation) {
    return cancellation != nullptr && cancellation->stopped();
}

}  // namespace vorn

#endif
