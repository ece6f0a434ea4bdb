/*
 * Runs the items of a job on the calling thread and on helper threads, which are started on demand
 * and sleep on a semaphore between jobs. run_job publishes the job and resets the shared counters
 * before it wakes the helpers; they and the caller then claim indices from next_ until it passes
 * the end. The last helper to leave releases finished_, and only then does the caller read the
 * outcome.
 */
#include "foundation/worker_threads.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <signal.h>
#endif

namespace vorn {

std::int32_t threads_from_environment() {
    const char *text = std::getenv("VORN_THREADS");
    if (text == nullptr || *text == '\0') return 1;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Trailing text such as "4x", a value out of range for long, and anything below 1 all give one
    // thread.
    if (errno != 0 || *end != '\0' || value < 1) return 1;
    return value > 1024 ? 1024 : static_cast<std::int32_t>(value);
}

std::int32_t available_processors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count >= 1) return count;
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count >= 1 ? static_cast<std::int32_t>(count) : 1;
}

WorkerPool::WorkerPool(std::int32_t threads, Cancellation *cancellation, double worker_work)
    : size_(threads < 1 ? 1 : threads), cancellation_(cancellation), worker_work_(worker_work),
      owner_(std::this_thread::get_id()) {
    if (size_ > 1) seats_.allocate(static_cast<std::size_t>(size_) - 1);
    // With no seats, whether unneeded or not to be had, the caller works alone.
    if (!seats_.present()) size_ = 1;
}

WorkerPool::~WorkerPool() {
    // Set before the wakes: a helper that woke and still read false would go on to claim with no
    // job published.
    closing_.store(true);
    for (std::int32_t w = 0; w < started_; ++w) seats_[w].wake.release();
    for (std::int32_t w = 0; w < started_; ++w) seats_[w].thread.join();
}

// Starts threads until `threads` wait beyond the calling one, or until one
// cannot be started; returns how many there are (more than `threads` when
// an earlier job started more).
//
// The threads start with every signal blocked, so that signals (the host's
// SIGINT among them) reach the host's own threads, whose handlers expect
// them there; the host asks a call to stop through its check.
std::int32_t WorkerPool::start(std::int32_t threads) {
#if defined(__unix__) || defined(__APPLE__)
    sigset_t all, before;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so the caller's own is changed just around
    // the creation.
    const bool masked = started_ < threads && pthread_sigmask(SIG_BLOCK, &all, &before) == 0;
#endif
    while (started_ < threads) {
        try {
            seats_[started_].thread = std::thread(&WorkerPool::serve, this, started_ + 1);
        } catch (...) {
            break;
        }
        ++started_;
    }
#if defined(__unix__) || defined(__APPLE__)
    if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
    return started_;
}

void WorkerPool::serve(std::int32_t worker) {
    Seat &seat = seats_[worker - 1];
    for (;;) {
        seat.wake.acquire();
        if (closing_.load()) return;
        claim(worker);
        // The old value is returned, so with three helpers they see 3, 2 and 1, and the one that
        // sees 1 is last.
        if (working_.fetch_sub(1, std::memory_order_acq_rel) == 1) finished_.release();
    }
}

void WorkerPool::claim(std::int32_t worker) {
    const Job &job = *job_;
    try {
        for (std::size_t item = next_++; item < job.items; item = next_++) {
            if (stop_requested(cancellation_)) {
                // Moving the counter to the end stops further claims; items already begun still
                // finish.
                next_ = job.items;
                return;
            }
            job.call(job.work, item, worker);
        }
    } catch (...) {
        next_ = job.items;
        const std::lock_guard<std::mutex> hold(failure_lock_);
        if (!failure_) failure_ = std::current_exception();
    }
}

bool WorkerPool::run_inline(const Job &job) {
    for (std::size_t item = 0; item < job.items; ++item) {
        if (stop_requested(cancellation_)) return false;
        job.call(job.work, item, 0);
    }
    return true;
}

bool WorkerPool::run_job(const Job &job, std::int32_t workers) {
    if (workers > size_) workers = size_;
    if (static_cast<std::size_t>(workers) > job.items) workers = static_cast<std::int32_t>(job.items);
    if (workers <= 1 || busy_owner_ || std::this_thread::get_id() != owner_) return run_inline(job);
    // An earlier job may have left 7 threads when 3 are wanted; no more than 3 are woken and
    // counted.
    const std::int32_t helpers = std::min(start(workers - 1), workers - 1);
    if (helpers == 0) return run_inline(job);
    busy_owner_ = true;
    job_ = &job;
    next_.store(0);
    // Must precede the wakes, since a helper may finish and decrement at once.
    working_.store(helpers);
    for (std::int32_t w = 0; w < helpers; ++w) seats_[w].wake.release();
    claim(0);
    // The host is still asked while the last workers finish their items.
    while (!finished_.try_acquire_for(Cancellation::check_interval)) stop_requested(cancellation_);
    job_ = nullptr;
    busy_owner_ = false;
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
    // A stop also moves next_ to the end, so the counter alone cannot tell a stopped job from a
    // complete one.
    return !was_stopped(cancellation_) && next_.load() >= job.items;
}

}  // namespace vorn
