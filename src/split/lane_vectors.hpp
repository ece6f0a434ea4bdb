// One line of a panel (one observation's shifted values of up to eight
// variables) as vector registers.
#ifndef VORN_SPLIT_LANE_VECTORS_HPP
#define VORN_SPLIT_LANE_VECTORS_HPP

#include <cstring>

#include "split/compensated_sum.hpp"

namespace vorn {

// A panel's line as vectors; element-wise operations only, so every lane's
// result is that of the scalar operations. Sums of squares go in a fixed
// tree: eight lanes as lanes t and t + 4 first, then the pairs in pairs.
// add_keeping_error adds a line lane by lane as a compensated sum, the
// errors into `error`.
typedef double lanes4 __attribute__((vector_size(32)));
typedef double lanes2 __attribute__((vector_size(16)));

// A lane sum in the tree: pairs first, then the pairs' sums.
inline double lane_sum(lanes4 t) { return (t[0] + t[1]) + (t[2] + t[3]); }
inline double lane_sum(lanes2 t) { return t[0] + t[1]; }

// A line of eight lanes, as two vectors.
struct WideLine {
    lanes4 low, high;
    static WideLine load(const double *from) {
        WideLine line;
        std::memcpy(&line.low, from, sizeof line.low);
        std::memcpy(&line.high, from + 4, sizeof line.high);
        return line;
    }
    void store(double *to) const {
        std::memcpy(to, &low, sizeof low);
        std::memcpy(to + 4, &high, sizeof high);
    }
    void add_keeping_error(WideLine &error, const WideLine &x) {
        add_compensated(low, error.low, x.low);
        add_compensated(high, error.high, x.high);
    }
    WideLine plus(const WideLine &other) const {
        WideLine sum;
        sum.low = low + other.low;
        sum.high = high + other.high;
        return sum;
    }
    double square_sum() const { return lane_sum(low * low + high * high); }
};

// A line of four or two lanes, as one vector.
template <typename Vector>
struct VectorLine {
    Vector v;
    static VectorLine load(const double *from) {
        VectorLine line;
        std::memcpy(&line.v, from, sizeof line.v);
        return line;
    }
    void store(double *to) const { std::memcpy(to, &v, sizeof v); }
    void add_keeping_error(VectorLine &error, const VectorLine &x) { add_compensated(v, error.v, x.v); }
    VectorLine plus(const VectorLine &other) const {
        VectorLine sum;
        sum.v = v + other.v;
        return sum;
    }
    double square_sum() const { return lane_sum(v * v); }
};

template <int W>
struct LineOfWidth;
template <>
struct LineOfWidth<8> {
    using type = WideLine;
};
template <>
struct LineOfWidth<4> {
    using type = VectorLine<lanes4>;
};
template <>
struct LineOfWidth<2> {
    using type = VectorLine<lanes2>;
};

// The line of a panel of W lanes.
template <int W>
using Line = typename LineOfWidth<W>::type;

// A running sum of lines, each lane a compensated sum, read as fl(hi + lo).
template <int W>
struct LineSum {
    Line<W> hi{}, lo{};
    void add(const Line<W> &x) { hi.add_keeping_error(lo, x); }
    double square_sum() const { return hi.plus(lo).square_sum(); }
};

}  // namespace vorn

#endif
