// Work shared among threads that are started and joined within one call.
// Items are claimed one at a time from a shared counter, so the split of the
// work among threads varies from run to run; callers store each item's result
// by its index and combine them in index order, so results never depend on
// the thread count or the timing.
#ifndef VORN_FOUNDATION_WORKER_THREADS_HPP
#define VORN_FOUNDATION_WORKER_THREADS_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn {

// The library's own host entry points run on one thread unless the host asks
// for more through the environment variable VORN_THREADS (a whole number
// >= 1); anything else counts as 1.
std::int32_t threads_from_environment();

// Calls work(item, worker) for every item in 0..items-1, on up to `workers`
// threads (the calling thread is worker 0); worker numbers are below
// `workers`, and no two threads share one. A thread that cannot be started
// leaves its share to the others. An exception thrown by work stops the
// claiming of further items and is rethrown on the calling thread once every
// thread has been joined.
template <typename Work>
void share_work(std::size_t items, std::int32_t workers, Work &&work) {
    if (workers < 1) workers = 1;
    if (static_cast<std::size_t>(workers) > items) workers = static_cast<std::int32_t>(items);
    if (workers <= 1) {
        for (std::size_t item = 0; item < items; ++item) work(item, 0);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    const auto run = [&](std::int32_t worker) {
        try {
            for (std::size_t item = next++; item < items; item = next++) work(item, worker);
        } catch (...) {
            next = items;
            const std::lock_guard<std::mutex> hold(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(static_cast<std::size_t>(workers) - 1);
        for (std::int32_t w = 1; w < workers; ++w) threads.emplace_back(run, w);
    } catch (...) {
        // Fewer threads: the started ones and this one take every item.
    }
    run(0);
    for (std::thread &t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vorn

#endif
