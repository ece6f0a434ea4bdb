// Host entry points split and surr: one search, two argument layouts.
#include "split/node_search.hpp"

#include "foundation/worker_threads.hpp"
#include "split/search_dispatch.hpp"
#include "vorn.h"

namespace vorn {

Status answer_host(const double *data, const std::int32_t *n_at, const std::int32_t *p_at,
                   const std::int32_t *kind_at, double *threshold, std::int32_t *variable, double *criterion,
                   Cancellation *cancellation) {
    // All three pointers must be valid on every call, since they are read before the search can
    // refuse anything.
    const std::int32_t n = *n_at, p = *p_at, kind = *kind_at;
    SearchOptions options;
    options.threads = granted_workers(n, p, kind, threads_from_environment());
    options.cancellation = cancellation;
    const SplitAnswer answer = fast_split(data, n, p, kind, nullptr, options);
    // Leaving here, ahead of the three stores, is what keeps the host's values untouched when
    // there is no answer.
    if (answer.refused()) return answer.status;
    *threshold = answer.threshold;
    *variable = answer.variable;
    *criterion = answer.criterion;
    return Status::ok;
}

}  // namespace vorn

extern "C" void split(const double *data, const int32_t *n, const int32_t *p,
                      const int32_t *kind, double *threshold, int32_t *variable,
                      double *criterion) {
    // The status is dropped because the C signature returns nothing, so a refused call shows only
    // in the results keeping what the caller put there. With a null cancellation the caller has no
    // handle to stop the search.
    vorn::answer_host(data, n, p, kind, threshold, variable, criterion, nullptr);
}

// The fifth argument is never read: surr answers exactly as split does.
extern "C" void surr(const double *data, const int32_t *n, const int32_t *p,
                     const int32_t *kind, const void * /*ignored*/, double *threshold,
                     int32_t *variable, double *criterion) {
    // The unused pointer has to keep its place in the signature: C linkage matches arguments by
    // position alone, so removing it would shift the three result pointers.
    vorn::answer_host(data, n, p, kind, threshold, variable, criterion, nullptr);
}
