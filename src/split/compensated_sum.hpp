// Running sums that keep their rounding errors, for the filter's
// approximation: its error is then of the order of one rounding of the sum
// instead of growing with the number of terms.
//
// Each addition hi + x is split exactly into its rounded value and its error
// (Knuth's branch-free form, exact for any two finite doubles, underflow
// included; it needs each operation rounded on its own, which
// -ffp-contract=off ensures). The errors are summed recursively in lo, and
// the sum is read as fl(hi + lo). Over terms t_1..t_N in any order, hi + the
// exact sum of the errors is the exact sum; the errors total at most
// gamma_{N-1} sum |t| in magnitude and their recursive sum errs by at most
// gamma_{N-2} times that, so
//   |fl(hi + lo) - sum t| <= u |sum t| + gamma_{N-1}^2 sum |t|.
// T is a double or a vector of doubles (element-wise operations only, every
// lane the scalar arithmetic).
#ifndef VORN_SPLIT_COMPENSATED_SUM_HPP
#define VORN_SPLIT_COMPENSATED_SUM_HPP

namespace vorn {

template <typename T>
inline void add_compensated(T &hi, T &lo, const T &x) {
    const T sum = hi + x;
    const T part = sum - hi;
    lo += (hi - (sum - part)) + (x - part);
    hi = sum;
}

struct CompensatedSum {
    double hi = 0.0, lo = 0.0;
    void add(double x) { add_compensated(hi, lo, x); }
    double value() const { return hi + lo; }
};

}  // namespace vorn

#endif
