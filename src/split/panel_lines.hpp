// One line of a panel (one observation's shifted values of up to eight
// variables) as vector registers.
#ifndef VORN_SPLIT_PANEL_LINES_HPP
#define VORN_SPLIT_PANEL_LINES_HPP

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

template <int W>
struct Line;

template <>
struct Line<8> {
    lanes4 low, high;
    static Line load(const double *from) {
        Line line;
        std::memcpy(&line.low, from, sizeof line.low);
        std::memcpy(&line.high, from + 4, sizeof line.high);
        return line;
    }
    void store(double *to) const {
        std::memcpy(to, &low, sizeof low);
        std::memcpy(to + 4, &high, sizeof high);
    }
    void add_keeping_error(Line &error, const Line &x) {
        add_compensated(low, error.low, x.low);
        add_compensated(high, error.high, x.high);
    }
    Line plus(const Line &other) const {
        Line sum;
        sum.low = low + other.low;
        sum.high = high + other.high;
        return sum;
    }
    double square_sum() const {
        const lanes4 t = low * low + high * high;
        return (t[0] + t[1]) + (t[2] + t[3]);
    }
};

template <>
struct Line<4> {
    lanes4 v;
    static Line load(const double *from) {
        Line line;
        std::memcpy(&line.v, from, sizeof line.v);
        return line;
    }
    void store(double *to) const { std::memcpy(to, &v, sizeof v); }
    void add_keeping_error(Line &error, const Line &x) { add_compensated(v, error.v, x.v); }
    Line plus(const Line &other) const {
        Line sum;
        sum.v = v + other.v;
        return sum;
    }
    double square_sum() const {
        const lanes4 t = v * v;
        return (t[0] + t[1]) + (t[2] + t[3]);
    }
};

template <>
struct Line<2> {
    lanes2 v;
    static Line load(const double *from) {
        Line line;
        std::memcpy(&line.v, from, sizeof line.v);
        return line;
    }
    void store(double *to) const { std::memcpy(to, &v, sizeof v); }
    void add_keeping_error(Line &error, const Line &x) { add_compensated(v, error.v, x.v); }
    Line plus(const Line &other) const {
        Line sum;
        sum.v = v + other.v;
        return sum;
    }
    double square_sum() const {
        const lanes2 t = v * v;
        return t[0] + t[1];
    }
};

// A running sum of lines, each lane a compensated sum, read as fl(hi + lo).
template <int W>
struct LineSum {
    Line<W> hi{}, lo{};
    void add(const Line<W> &x) { hi.add_keeping_error(lo, x); }
    double square_sum() const { return hi.plus(lo).square_sum(); }
};

}  // namespace vorn

#endif
