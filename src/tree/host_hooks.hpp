// The host's hooks during one growth: its cancellation check and its
// progress report, both called on the calling thread only, between units of
// work, through the call's Cancellation.
#ifndef VORN_TREE_HOST_HOOKS_HPP
#define VORN_TREE_HOST_HOOKS_HPP

#include <atomic>
#include <chrono>
#include <cstdint>

#include "foundation/cancellation.hpp"
#include "tree/tree_engine.hpp"

namespace vorn::tree {

// Where the growth stands: set by the calling thread, except `searched`,
// which every worker counts.
struct GrowthProgress {
    std::int32_t stage = VORN_STAGE_CHECKING;
    std::int32_t depth = 0, rounds = 0, nodes = 1, leaves = 1;
    std::atomic<std::int32_t> searched{0};
};

class HostHooks {
public:
    explicit HostHooks(const TreeControl &control);
    HostHooks(const HostHooks &) = delete;
    HostHooks &operator=(const HostHooks &) = delete;

    Cancellation &cancellation() { return cancellation_; }
    GrowthProgress &progress() { return progress_; }
    // The last report, of a grown tree.
    void report_done();

private:
    static bool check(void *hooks);
    void report();

    vorn_cancel_check cancelled_;
    vorn_progress_report progress_report_;
    void *host_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point start_, next_report_;
    GrowthProgress progress_;
    Cancellation cancellation_;
};

}  // namespace vorn::tree

#endif
