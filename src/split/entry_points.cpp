// Host entry points split and surr: one search, two argument layouts.
#include <cstdint>

#include "foundation/worker_threads.hpp"
#include "split/search_dispatch.hpp"
#include "vorn.h"

namespace {

// Reads n, p and the kind once each; a refused search leaves all three
// results as the host set them. The threads come from VORN_THREADS, the
// answer being the same for any number.
void answer_host(const double *data, const int32_t *n, const int32_t *p, const int32_t *kind,
                 double *threshold, int32_t *variable, double *criterion) {
    vorn::SearchOptions options;
    options.threads = vorn::threads_from_environment();
    const vorn::SplitAnswer answer = vorn::fast_split(data, *n, *p, *kind, nullptr, options);
    if (answer.refused()) return;
    *threshold = answer.threshold;
    *variable = answer.variable;
    *criterion = answer.criterion;
}

}  // namespace

extern "C" void split(const double *data, const int32_t *n, const int32_t *p,
                      const int32_t *kind, double *threshold, int32_t *variable,
                      double *criterion) {
    answer_host(data, n, p, kind, threshold, variable, criterion);
}

// The fifth argument is never read: surr answers exactly as split does.
extern "C" void surr(const double *data, const int32_t *n, const int32_t *p,
                     const int32_t *kind, const void * /*ignored*/, double *threshold,
                     int32_t *variable, double *criterion) {
    answer_host(data, n, p, kind, threshold, variable, criterion);
}
