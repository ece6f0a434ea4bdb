#include "split/share_ladder.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

namespace vorn {

namespace {

// The binade of a normal double, read from its exponent field.
int binade_of(double s) { return static_cast<int>((std::bit_cast<std::uint64_t>(s) >> 52) & 0x7ff) - 1023; }

// 2^e for e in the normal range.
double power_of_two(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); }

// The exponent of u, the spacing of the doubles in the binade of s > 0.
int grid_of(double s) { return binade_of(s) - 52; }

// s as a whole number of 2^exponent; exact for s on that grid below 2^(exponent + 53).
std::int64_t units_of(double s, int exponent) { return static_cast<std::int64_t>(s * power_of_two(-exponent)); }

bool one_binade(double a, double b) { return binade_of(a) == binade_of(b); }

}  // namespace

void ShareLadder::add(std::int64_t first, std::int64_t units, std::int64_t step, int exponent) {
    rungs_[count_++] = Rung{first, units, step, power_of_two(exponent)};
}

void ShareLadder::add_value(std::int64_t first, double value) {
    const int exponent = value > 0.0 ? grid_of(value) : 0;
    add(first, value > 0.0 ? units_of(value, exponent) : 0, 0, exponent);
}

void ShareLadder::build(std::int32_t size) {
    const double w = 1.0 / static_cast<double>(size);
    count_ = 0;
    add_value(0, 0.0);
    std::int64_t i = 0;
    double s = 0.0;
    while (i < size) {
        const double s1 = s + w, s2 = s1 + w;
        if (s > 0.0 && i + 2 <= size && one_binade(s, s1) && one_binade(s1, s2)) {
            const int exponent = grid_of(s);
            const std::int64_t units = units_of(s1, exponent), step = units_of(s2, exponent) - units;
            const std::int64_t highest = (std::int64_t{1} << 53) -
                                         static_cast<std::int64_t>(std::ceil(w * power_of_two(-exponent)));
            // Additions from counts i + 1 .. i + 1 + more stay on the grid.
            const std::int64_t more = step > 0 ? (highest - units) / step : size;
            const std::int64_t last = std::min<std::int64_t>(size, i + 2 + more);
            add(i + 1, units, step, exponent);
            s = static_cast<double>(units + (last - i - 1) * step) * power_of_two(exponent);
            i = last;
        } else {
            add_value(i + 1, s1);
            s = s1;
            ++i;
        }
    }
    std::int32_t r = 0;
    for (std::int32_t b = 0; b < 32; ++b) {
        const std::int64_t first = std::int64_t{1} << b;
        while (r + 1 < count_ && rungs_[r + 1].first <= first) ++r;
        octave_[b] = r;
    }
}

double ShareLadder::share(std::int32_t count) const {
    std::int32_t r = count > 0 ? octave_[std::bit_width(static_cast<std::uint32_t>(count)) - 1] : 0;
    while (r + 1 < count_ && rungs_[r + 1].first <= count) ++r;
    const Rung &rung = rungs_[r];
    return static_cast<double>(rung.units + (count - rung.first) * rung.step) * rung.scale;
}

}  // namespace vorn
