// The call's worker pool: every item once, worker numbers within the job's
// count (also after a larger job started more threads), failures rethrown,
// jobs asked for from inside a job run there, stops honoured between items,
// and workers granted by work; the pool's threads leave signals to the
// host's own.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/cancellation.hpp"
#include "foundation/worker_threads.hpp"

namespace {

using vorn::Cancellation;
using vorn::WorkerPool;
using vorn::Workers;

// Runs one job and checks that each item ran once, on a worker below `workers`.
void expect_each_item_once(WorkerPool &pool, std::size_t items, std::int32_t workers) {
    std::vector<std::atomic<int>> runs(items);
    std::atomic<bool> worker_in_range{true};
    EXPECT_TRUE(pool.run(items, workers, [&](std::size_t item, std::int32_t worker) {
        ++runs[item];
        if (worker < 0 || worker >= workers) worker_in_range = false;
    }));
    for (std::size_t i = 0; i < items; ++i) ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << items;
    EXPECT_TRUE(worker_in_range) << items << " items on " << workers;
}

TEST(WorkerPool, EveryItemOnceOnWorkersWithinTheJobsCount) {
    WorkerPool pool(8);
    // Job sizes up and down, so that a small job follows one that started
    // every thread.
    for (const std::int32_t workers : {1, 2, 3, 8, 2, 1, 8, 3})
        for (const std::size_t items : {0, 1, 2, 7, 64, 1000}) expect_each_item_once(pool, items, workers);
}

TEST(WorkerPool, AJobUsesSeveralThreadsAndWorkerZeroIsTheCaller) {
    WorkerPool pool(4);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<bool> zero_is_caller{true};
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> arrived{0};
    pool.run(4, 4, [&](std::size_t, std::int32_t worker) {
        // Each item waits until all four have begun: four threads must hold them.
        ++arrived;
        while (arrived.load() < 4) std::this_thread::yield();
        const std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
        if ((worker == 0) != (std::this_thread::get_id() == caller)) zero_is_caller = false;
    });
    EXPECT_EQ(threads.size(), 4u);
    EXPECT_TRUE(zero_is_caller);
}

TEST(WorkerPool, AFailureIsRethrownOnTheCallerAndThePoolGoesOn) {
    WorkerPool pool(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.run(100, 3, [&](std::size_t item, std::int32_t) {
                     ++ran;
                     if (item == 5) throw std::runtime_error("item 5");
                     std::this_thread::sleep_for(std::chrono::microseconds(200));
                 }),
                 std::runtime_error);
    EXPECT_LT(ran.load(), 100);
    expect_each_item_once(pool, 50, 3);
}

TEST(WorkerPool, AJobAskedForInsideAJobRunsOnTheAskingThread) {
    WorkerPool pool(4);
    std::atomic<int> inner{0};
    std::atomic<bool> same_thread{true};
    pool.run(8, 4, [&](std::size_t, std::int32_t) {
        const std::thread::id outer = std::this_thread::get_id();
        pool.run(5, 4, [&](std::size_t, std::int32_t worker) {
            ++inner;
            if (worker != 0 || std::this_thread::get_id() != outer) same_thread = false;
        });
    });
    EXPECT_EQ(inner.load(), 40);
    EXPECT_TRUE(same_thread);
}

// Every helper thread blocks SIGINT (the host handles it on its own
// threads); the calling thread's mask is left as it was.
TEST(WorkerPool, HelperThreadsBlockSignalsAndTheCallerKeepsItsMask) {
    WorkerPool pool(3);
    std::atomic<int> helpers_blocking{0}, helpers{0};
    std::atomic<int> arrived{0};
    pool.run(3, 3, [&](std::size_t, std::int32_t worker) {
        ++arrived;
        while (arrived.load() < 3) std::this_thread::yield();
        if (worker == 0) return;
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        ++helpers;
        if (sigismember(&mask, SIGINT) == 1) ++helpers_blocking;
    });
    EXPECT_EQ(helpers.load(), 2);
    EXPECT_EQ(helpers_blocking.load(), 2);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGINT), 0);
}

struct StopAfter {
    int asks = 0, stop_at;
    std::thread::id caller = std::this_thread::get_id();
    bool off_caller = false;
    static bool check(void *self) {
        auto &s = *static_cast<StopAfter *>(self);
        if (std::this_thread::get_id() != s.caller) s.off_caller = true;
        return ++s.asks >= s.stop_at;
    }
};

// Asked at every poll: the job stops at the k-th ask, on every thread count,
// and reports that it did not finish; the host is only ever asked on the
// calling thread.
TEST(WorkerPool, AStopEndsTheJobBetweenItems) {
    for (const std::int32_t workers : {1, 2, 8})
        for (const int k : {1, 2, 5, 50}) {
            StopAfter host{0, k};
            Cancellation cancellation(&StopAfter::check, &host, std::chrono::steady_clock::duration::zero());
            WorkerPool pool(workers, &cancellation);
            std::atomic<int> ran{0};
            const bool finished = pool.run(1000, workers, [&](std::size_t, std::int32_t) {
                ++ran;
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            });
            EXPECT_FALSE(finished) << workers << " workers, stop at ask " << k;
            EXPECT_TRUE(cancellation.stopped());
            EXPECT_LT(ran.load(), 1000);
            EXPECT_FALSE(host.off_caller);
            // Stopped stays stopped: a later job runs nothing.
            std::atomic<int> later{0};
            EXPECT_FALSE(pool.run(10, workers, [&](std::size_t, std::int32_t) { ++later; }));
            EXPECT_EQ(later.load(), 0);
        }
}

TEST(WorkerPool, TheHostIsAskedAtMostOncePerInterval) {
    StopAfter host{0, 1 << 30};
    Cancellation cancellation(&StopAfter::check, &host);
    const auto start = std::chrono::steady_clock::now();
    long polls = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(45)) {
        cancellation.poll();
        ++polls;
    }
    EXPECT_GT(polls, 100);
    EXPECT_GE(host.asks, 1);
    EXPECT_LE(host.asks, 6);
}

TEST(Workers, GrantedByWork) {
    WorkerPool pool(8, nullptr, 1000.0);
    const Workers all(&pool, 8);
    struct Case {
        double work;
        std::int32_t granted;
    };
    for (const Case c : {Case{0, 1}, Case{999, 1}, Case{1999, 1}, Case{2000, 2}, Case{7999, 7}, Case{1e12, 8}})
        EXPECT_EQ(all.for_work(c.work).count, c.granted) << c.work;
    EXPECT_EQ(all.at_most(3).for_work(1e12).count, 3);
    // Without a pool, or with no threshold, every worker asked for.
    EXPECT_EQ(Workers(5).for_work(0).count, 5);
    WorkerPool eager(8, nullptr, 0.0);
    EXPECT_EQ(Workers(&eager, 6).for_work(0).count, 6);
}

}  // namespace
