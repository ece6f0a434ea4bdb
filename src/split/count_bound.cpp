/*
 * Brackets a count criterion from integer tallies, so that cuts can be compared without evaluating
 * it in full. CountLogTable holds m log m as scaled integers, whose sums are exact and independent
 * of order; reach has to fill the entries before they are read. The bounds turn such a sum into a
 * double and widen it by the errors of the table, the conversion and the literal calculation.
 */
#include "split/count_bound.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "criterion/share_count.hpp"

namespace vorn {

namespace {

constexpr double unit = 0x1p-53;

// g(j) = j u / (1 - j u), the recursive-summation factor.
double summation_factor(double j) { return j * unit / (1.0 - j * unit); }

// F and the error of its fixed-point value, from D and the count M of the
// cells' total, at child size N.
struct FixedValue {
    double f, error;
};

// A cell holds at least one count, so at most mass entries were rounded, by half a unit apiece,
// and the rounded logarithm times mass adds at most another mass / 2 units. Together that is the
// mass units charged here; the remaining terms cover the floating-point steps.
FixedValue fixed_value(std::int64_t d, std::int64_t mass, std::int64_t size, const CountLogTable &table) {
    const double f = table.real(d);
    const double m = static_cast<double>(mass);
    const double log_n = std::log(static_cast<double>(size));
    return {f, table.real(mass) + 5.0 * unit * m * log_n + unit * std::fabs(f)};
}

}  // namespace

bool CountLogTable::allocate(std::int32_t n, std::int32_t sums, bool with_logs) {
    const double rows = std::max(2.0, static_cast<double>(n));
    // Every sum of entries, and M times a logarithm, stays below 2^61 (and
    // the rounding of at most `sums` n entries below another 2^(61-1)).
    const double largest =
        static_cast<double>(std::max(1, sums)) * rows * std::max(1.0, std::log(rows)) * 1.01 + 1.0;
    // For n = 1000 and one sum, largest is about 6978, its logarithm rounds up to 13, and the
    // scale is 48 bits. A negative scale means the sums could not fit, and allocation fails.
    scale_ = std::min(60, 61 - static_cast<int>(std::ceil(std::log2(largest))));
    filled_ = -1;
    if (scale_ < 0) return false;
    unscale_ = std::ldexp(1.0, -scale_);
    const auto entries = static_cast<std::size_t>(std::max(n, 1)) + 1;
    return fixed_.allocate(entries) && (!with_logs || logs_.allocate(entries));
}

// Fills just the entries not yet present, so repeated calls are cheap and a smaller size changes
// nothing. The size must not exceed the n given to allocate.
void CountLogTable::reach(std::int32_t size) {
    for (std::int32_t m = filled_ + 1; m <= size; ++m) {
        const double x = static_cast<double>(m), log_m = m <= 1 ? 0.0 : std::log(x);
        // Entries 0 and 1 are set to 0 outright, which avoids 0 times the logarithm of 0.
        fixed_[static_cast<std::size_t>(m)] = m <= 1 ? 0 : std::llround(std::ldexp(x * log_m, scale_));
        if (logs_.present()) logs_[static_cast<std::size_t>(m)] = log_m;
    }
    filled_ = std::max(filled_, size);
}

// Uses the table's scale, so that a count times this value can be subtracted from sums of entries
// exactly. The size must be at least 1.
std::int64_t CountLogTable::log_of(std::int64_t size) const {
    return std::llround(std::ldexp(std::log(static_cast<double>(size)), scale_));
}

void ChildTally::clear() {
    size = 0;
    sum = 0;
    nonzero = 0;
    if (small != nullptr) std::fill(small, small + small_limit, 0);
}

double literal_error(double size, double f_up, const CountShape &shape) {
    const double g_n = summation_factor(size + 1.0);
    const double g_k = summation_factor(std::min(static_cast<double>(shape.k), size));
    const double g_p = summation_factor(static_cast<double>(shape.p));
    const double e = (g_n + g_k + g_p + 5.0 * unit) * std::fabs(f_up) + g_n * static_cast<double>(shape.p) * size;
    return 2.0 * e / static_cast<double>(shape.n);
}

Interval child_interval(const ChildTally &child, const CountShape &shape, const CountLogTable &table) {
    const auto size = static_cast<std::int32_t>(child.size);
    const auto least = static_cast<std::int32_t>(least_count_of_size(size));
    // An infinite interval rules nothing out, so the caller stays correct when the tally is too
    // short.
    if (least > child.small_limit) return {-HUGE_VAL, HUGE_VAL};  // the dropped cells are not tallied
    std::int64_t dropped_sum = 0, dropped_mass = 0;
    // Takes off the cells whose count lies below least. With least = 3, two cells of 1 and one of
    // 2 drop a mass of 4 and a sum of table[2], as table[1] is 0.
    for (std::int32_t m = 1; m < least; ++m) {
        dropped_sum += static_cast<std::int64_t>(child.small[m]) * table[m];
        dropped_mass += static_cast<std::int64_t>(child.small[m]) * m;
    }
    const std::int64_t mass = static_cast<std::int64_t>(shape.p) * child.size - dropped_mass;
    const std::int64_t d = mass * table.log_of(child.size) - (child.sum - dropped_sum);
    const FixedValue v = fixed_value(d, mass, child.size, table);
    const double n = static_cast<double>(shape.n);
    const double c = v.f / n;
    const double error = 2.0 * v.error / n + literal_error(static_cast<double>(size), v.f + v.error, shape) +
                         4.0 * unit * std::fabs(c);
    return {c - error, c + error};
}

Interval split_interval(const Interval &left, const Interval &right) {
    // Widens both ends for the rounding of the additions themselves.
    const double slack = 4.0 * unit * (std::fabs(left.high) + std::fabs(right.high) + std::fabs(left.low) +
                                       std::fabs(right.low));
    return {left.low + right.low - slack, left.high + right.high + slack};
}

double lower_unthresholded(std::int64_t size, std::int64_t sum, const CountShape &shape, const CountLogTable &table) {
    // An empty child contributes nothing, and returning early avoids the logarithm of 0.
    if (size == 0) return 0.0;
    const std::int64_t mass = static_cast<std::int64_t>(shape.p) * size;
    const FixedValue v = fixed_value(mass * table.log_of(size) - sum, mass, size, table);
    return v.f - 2.0 * v.error;
}

double lower_unthresholded(const ChildTally &child, const CountShape &shape, const CountLogTable &table) {
    return lower_unthresholded(child.size, child.sum, shape, table);
}

// Mirrors lower_unthresholded with the error added; doubling it leaves room for the rounding of
// this last step.
double upper_unthresholded(std::int64_t size, std::int64_t sum, const CountShape &shape, const CountLogTable &table) {
    if (size == 0) return 0.0;
    const std::int64_t mass = static_cast<std::int64_t>(shape.p) * size;
    const FixedValue v = fixed_value(mass * table.log_of(size) - sum, mass, size, table);
    return v.f + 2.0 * v.error;
}

}  // namespace vorn
