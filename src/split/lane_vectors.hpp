// Vectors of four and eight doubles for the split searches' lane
// arithmetic: element-wise operations only, so every lane's result is that of
// the scalar operations, on any instruction set. Vectors of eight lanes are
// for code built for processors that have them (vector_clones.hpp);
// elsewhere compilers build them from memory round trips.
#ifndef VORN_SPLIT_LANE_VECTORS_HPP
#define VORN_SPLIT_LANE_VECTORS_HPP

#include <cstdint>
#include <cstring>

namespace vorn {

typedef double lanes4 __attribute__((vector_size(32)));
typedef std::int64_t lane_bits4 __attribute__((vector_size(32)));
typedef double lanes8 __attribute__((vector_size(64)));
typedef std::int64_t lane_bits8 __attribute__((vector_size(64)));

// The mask type of each vector type.
template <typename Vector>
struct LaneBits;
template <>
struct LaneBits<lanes8> {
    using type = lane_bits8;
};
template <>
struct LaneBits<lanes4> {
    using type = lane_bits4;
};

// Lane i of a vector, read or written in place.
template <typename Vector>
inline double lane_of(const Vector &v, int i) {
    double x;
    std::memcpy(&x, reinterpret_cast<const char *>(&v) + i * sizeof(double), sizeof x);
    return x;
}
template <typename Vector>
inline void set_lane(Vector &v, int i, double x) {
    std::memcpy(reinterpret_cast<char *>(&v) + i * sizeof(double), &x, sizeof x);
}

// Loads and stores at any alignment (as out-parameters: a vector returned
// by value would change with the instruction set's calling convention).
template <typename Vector>
inline void load_lanes(Vector &v, const double *from) {
    std::memcpy(&v, from, sizeof v);
}
template <typename Vector>
inline void store_lanes(double *to, const Vector &v) {
    std::memcpy(to, &v, sizeof v);
}

// The four lanes summed in a fixed tree: pairs first, then the pairs' sums.
inline double lane_sum(const lanes4 &t) { return (t[0] + t[1]) + (t[2] + t[3]); }

// Eight lanes folded into four: lane t and lane t + 4 added.
inline void fold_lanes(lanes4 &to, const lanes8 &t) {
    lanes4 low, high;
    std::memcpy(&low, &t, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char *>(&t) + sizeof low, sizeof high);
    to = low + high;
}

// Keeps the lanes where `keep` has every bit set and makes the others +0: a
// bitwise selection, no arithmetic.
template <typename Vector, typename Bits>
inline void keep_lanes(Vector &v, const Bits &keep) {
    static_assert(sizeof(Vector) == sizeof(Bits));
    Bits bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= keep;
    std::memcpy(&v, &bits, sizeof v);
}

// Every lane of v set to x.
template <typename Vector>
inline void broadcast(Vector &v, double x) {
    for (unsigned i = 0; i < sizeof(Vector) / sizeof(double); ++i) set_lane(v, static_cast<int>(i), x);
}

}  // namespace vorn

#endif
