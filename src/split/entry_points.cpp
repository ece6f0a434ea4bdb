// Host entry points split and surr: one search, two argument layouts.
#include <cstdint>

#include "split/fast_search.hpp"
#include "split/split_answer.hpp"
#include "vorn.h"

namespace {

// The one place that decides which search answers the host: the fast search,
// whose answers are the straightforward search's bit for bit.
vorn::SplitAnswer best_split(const double *data, std::int32_t n, std::int32_t p,
                             std::int32_t kind) {
    return vorn::fast_split(data, n, p, kind);
}

// Reads n, p and the kind once each; a refused search leaves all three
// results as the host set them.
void answer_host(const double *data, const int32_t *n, const int32_t *p, const int32_t *kind,
                 double *threshold, int32_t *variable, double *criterion) {
    const vorn::SplitAnswer answer = best_split(data, *n, *p, *kind);
    if (answer.refused) return;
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
