/*
 * Joins the host's cancel and progress callbacks into one check, run through the growth's
 * Cancellation. A check first sends a report if one is due, built from the shared GrowthProgress,
 * then asks the host whether to stop.
 */
#include "tree/host_hooks.hpp"

#include <cmath>

namespace vorn::tree {

namespace {

std::chrono::steady_clock::duration interval_of(double seconds) {
    // A NaN, negative or huge interval falls back to the default quarter second.
    if (!(seconds >= 0.0 && seconds <= 86400.0)) seconds = 0.25;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// With neither callback set, the Cancellation gets a null check. next_report_ is computed from
// start_ and interval_, so both must stay declared before it.
HostHooks::HostHooks(const TreeControl &control)
    : cancelled_(control.cancelled), progress_report_(control.progress), host_(control.host),
      interval_(interval_of(control.progress_interval)), start_(std::chrono::steady_clock::now()),
      next_report_(start_ + interval_),
      cancellation_(control.cancelled != nullptr || control.progress != nullptr ? &HostHooks::check : nullptr,
                    this, control.check_interval) {}

bool HostHooks::check(void *self) {
    HostHooks &hooks = *static_cast<HostHooks *>(self);
    if (hooks.progress_report_ != nullptr && std::chrono::steady_clock::now() >= hooks.next_report_) {
        hooks.report();
        // Timed from the end of the report, so a slow callback still leaves a full interval before
        // the next one.
        hooks.next_report_ = std::chrono::steady_clock::now() + hooks.interval_;
    }
    return hooks.cancelled_ != nullptr && hooks.cancelled_(hooks.host_) != 0;
}

void HostHooks::report() {
    vorn_progress out;
    out.stage = progress_.stage;
    out.depth = progress_.depth;
    out.rounds = progress_.rounds;
    out.nodes = progress_.nodes;
    // Workers may be counting meanwhile; the number orders no other data, so a relaxed load is
    // enough.
    out.nodes_searched = progress_.searched.load(std::memory_order_relaxed);
    out.leaves = progress_.leaves;
    out.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    progress_report_(host_, &out);
}

void HostHooks::report_done() {
    if (progress_report_ == nullptr) return;
    progress_.stage = VORN_STAGE_DONE;
    report();
}

}  // namespace vorn::tree
