// Passes over a table that the Python layer needs around a tree's growth:
// the one transposition of a row-major matrix into the engine's column-major
// order, and each leaf's moments of every variable. Both run on up to
// `threads` threads with results that do not depend on their number.
#ifndef VORN_PYTHON_TABLE_PASSES_HPP
#define VORN_PYTHON_TABLE_PASSES_HPP

#include <cstdint>

namespace vorn::python {

// out (n x p, column-major) = in (n x p, row-major).
void transpose_rows(const double *in, std::int64_t n, std::int64_t p, double *out, int threads);

// For each variable j of the n x p column-major data and each leaf l (leaf[i]
// in 0..leaves-1): count[l], and over the leaf's rows observed on j (NaN
// passed over) their number observed[l + j leaves], their mean[l + j leaves]
// and m2[l + j leaves], the sum of squared deviations from that mean. Sums
// run in the data's order.
void leaf_moments(const double *data, std::int64_t n, std::int64_t p, const std::int32_t *leaf,
                  std::int32_t leaves, std::int64_t *count, std::int64_t *observed, double *mean, double *m2,
                  int threads);

// The same in pieces of rows, piece after piece in the data's order: each
// piece's counts and sums added to the running ones, the means from the
// totals, then each piece's squared deviations added to the running m2. The
// result is leaf_moments' of a whole table without missing values, bit for
// bit (observed is then count).
void add_leaf_sums(const double *data, std::int64_t n, std::int64_t p, const std::int32_t *leaf, std::int32_t leaves,
                   std::int64_t *count, double *sums, int threads);
void leaf_means(const std::int64_t *count, std::int32_t leaves, std::int64_t p, double *sums);
void add_leaf_squares(const double *data, std::int64_t n, std::int64_t p, const std::int32_t *leaf,
                      std::int32_t leaves, const double *mean, double *m2, int threads);

}  // namespace vorn::python

#endif
