// One line of a panel (one observation's shifted values of up to eight
// variables) as vector registers.
#ifndef VORN_SPLIT_PANEL_LINES_HPP
#define VORN_SPLIT_PANEL_LINES_HPP

#include <cstring>

namespace vorn {

// A panel's line as vectors; element-wise operations only, so every lane's
// result is that of the scalar operations. Sums of squares go in a fixed
// tree: eight lanes as lanes t and t + 4 first, then the pairs in pairs.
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
    void add(const Line &other) {
        low += other.low;
        high += other.high;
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
    void add(const Line &other) { v += other.v; }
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
    void add(const Line &other) { v += other.v; }
    double square_sum() const {
        const lanes2 t = v * v;
        return t[0] + t[1];
    }
};

}  // namespace vorn

#endif
