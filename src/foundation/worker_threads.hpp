// Work shared among the threads of one call. A call owns one WorkerPool: its
// threads are started only when some work first needs them, wait between
// jobs, and are joined when the pool goes at the end of the call. Items are
// claimed one at a time from a shared counter, so the split of the work among
// threads varies from run to run; callers store each item's result by its
// index and combine them in index order, so results never depend on the
// thread count or the timing.
#ifndef VORN_FOUNDATION_WORKER_THREADS_HPP
#define VORN_FOUNDATION_WORKER_THREADS_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <type_traits>

#include "foundation/cancellation.hpp"
#include "foundation/scratch_array.hpp"

namespace vorn {

// The library's own host entry points run on one thread unless the host asks
// for more through the environment variable VORN_THREADS (a whole number
// >= 1); anything else counts as 1.
std::int32_t threads_from_environment();

// The processors this process may run on (its CPU affinity), at least 1.
std::int32_t available_processors();

// Work, counted in passes over one value, that each worker beyond the first
// must have before it is granted: about a quarter of a millisecond, some
// fifty times what waking a waiting thread costs, so that a worker granted
// never makes a call measurably slower.
inline constexpr double default_worker_work = 262144.0;

class WorkerPool {
public:
    // Up to `threads` workers, the calling thread being worker 0; every job
    // polls `cancellation` (may be null) between items. Work is granted a
    // worker per `worker_work` (0 grants every worker asked for, which the
    // tests use to run the threaded paths on small data).
    explicit WorkerPool(std::int32_t threads, Cancellation *cancellation = nullptr,
                        double worker_work = default_worker_work);
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;
    ~WorkerPool();

    std::int32_t size() const { return size_; }
    Cancellation *cancellation() const { return cancellation_; }
    double worker_work() const { return worker_work_; }

    // Calls work(item, worker) for every item in 0..items-1 on up to
    // `workers` workers (numbers below `workers`, no two threads sharing
    // one). False when the call was stopped before every item ran. A thread
    // that cannot be started leaves its share to the others. An exception
    // thrown by work stops the claiming of further items and is rethrown
    // here once every worker has left the job. A job asked for on another
    // thread than the pool's owner, or from inside a job, runs on the asking
    // thread alone.
    template <typename Work>
    bool run(std::size_t items, std::int32_t workers, Work &&work) {
        using Callable = std::remove_reference_t<Work>;
        const Job job{&call<Callable>, const_cast<void *>(static_cast<const void *>(&work)), items};
        return run_job(job, workers);
    }

private:
    struct Job {
        void (*call)(void *work, std::size_t item, std::int32_t worker);
        void *work;
        std::size_t items;
    };
    struct Seat {
        std::binary_semaphore wake{0};
        std::thread thread;
    };
    template <typename Callable>
    static void call(void *work, std::size_t item, std::int32_t worker) {
        (*static_cast<Callable *>(work))(item, worker);
    }

    bool run_job(const Job &job, std::int32_t workers);
    bool run_inline(const Job &job);
    void claim(std::int32_t worker);
    void serve(std::int32_t worker);
    std::int32_t start(std::int32_t threads);

    std::int32_t size_;
    Cancellation *cancellation_;
    double worker_work_;
    std::thread::id owner_;
    ScratchArray<Seat> seats_;  // worker w > 0 sits at seats_[w - 1]
    std::int32_t started_ = 0;
    bool busy_owner_ = false;
    const Job *job_ = nullptr;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::int32_t> working_{0};  // workers beyond the first still at the job
    std::binary_semaphore finished_{0};
    std::atomic<bool> closing_{false};
    std::mutex failure_lock_;
    std::exception_ptr failure_;
};

// The workers a piece of work may use: the call's pool and how many of its
// workers. A count without a pool (tests, tools) gets a pool of its own for
// each job, and every worker it names.
struct Workers {
    WorkerPool *pool = nullptr;
    std::int32_t count = 1;

    Workers() = default;
    Workers(std::int32_t workers) : count(workers < 1 ? 1 : workers) {}  // NOLINT: a plain count converts
    Workers(WorkerPool *workers_pool, std::int32_t workers) : pool(workers_pool), count(workers < 1 ? 1 : workers) {}

    Workers at_most(std::int32_t workers) const { return {pool, workers < count ? workers : count}; }
    // As many as `work` (passes over one value) keeps busy, one at least.
    Workers for_work(double work) const {
        if (pool == nullptr || !(pool->worker_work() > 0.0)) return *this;
        const double granted = work / pool->worker_work();
        return at_most(granted < 1.0 ? 1 : granted >= count ? count : static_cast<std::int32_t>(granted));
    }
    Cancellation *cancellation() const { return pool != nullptr ? pool->cancellation() : nullptr; }
    bool stopped() const { return was_stopped(cancellation()); }
};

// Calls work(item, worker) for every item in 0..items-1 on the given
// workers, as WorkerPool::run does. False when the call was stopped.
template <typename Work>
bool share_work(std::size_t items, Workers workers, Work &&work) {
    if (workers.pool != nullptr) return workers.pool->run(items, workers.count, work);
    if (workers.count <= 1 || items <= 1) {
        for (std::size_t item = 0; item < items; ++item) work(item, 0);
        return true;
    }
    WorkerPool pool(workers.count);
    return pool.run(items, workers.count, work);
}

}  // namespace vorn

#endif
