// The two passes of the library's mean and unbiased variance (avevar), for
// values that come in order but not as one range of one array: in pieces,
// or through an order of positions. Each pass adds its values in their order
// to running sums that start at 0.0, so the passes may be continued piece
// after piece; the results are avevar's bits for the values in that order.
#ifndef VORN_CRITERION_VARIANCE_PASSES_HPP
#define VORN_CRITERION_VARIANCE_PASSES_HPP

#include <cstddef>
#include <cstdint>

namespace vorn {

// The first pass: the values added to the running sum.
inline void add_values(double &sum, const double *values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sum += values[i];
}
inline void add_values(double &sum, const double *values, const std::uint32_t *order, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sum += values[order[i]];
}

// The mean of `count` values whose sum is `sum`.
inline double pass_mean(double sum, double count) { return sum / count; }

// The second pass: each deviation s = x - mean added to e, its square to q.
inline void add_deviations(double &e, double &q, double mean, const double *values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double s = values[i] - mean;
        e += s;
        q += s * s;
    }
}
inline void add_deviations(double &e, double &q, double mean, const double *values, const std::uint32_t *order,
                           std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double s = values[order[i]] - mean;
        e += s;
        q += s * s;
    }
}

// The variance from the second pass's sums, N = count and D = dof: E*E,
// divided by N, subtracted from Q, the difference over D.
inline double pass_variance(double e, double q, double count, double dof) { return (q - (e * e) / count) / dof; }

}  // namespace vorn

#endif
