/*
 * Latches the host's stop answer into a flag: the constructing thread asks, other threads only
 * read it.
 */
#include "foundation/cancellation.hpp"

namespace vorn {

Cancellation::Cancellation(Check check, void *host, std::chrono::steady_clock::duration interval)
    : check_(check), host_(host), interval_(interval), caller_(std::this_thread::get_id()),
      next_check_(std::chrono::steady_clock::now()) {}

bool Cancellation::poll() {
    if (stopped()) return true;
    // next_check_ needs no lock because only the constructing thread gets past this line.
    if (check_ == nullptr || std::this_thread::get_id() != caller_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_check_) return false;
    next_check_ = now + interval_;
    if (check_(host_)) stop();
    return stopped();
}

}  // namespace vorn
