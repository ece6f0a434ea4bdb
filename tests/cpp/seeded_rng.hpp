// The seeded generator of the tests and benchmarks: splitmix64, the same
// stream on every platform, so a seed names the same data everywhere.
#ifndef VORN_TESTS_SEEDED_RNG_HPP
#define VORN_TESTS_SEEDED_RNG_HPP

#include <cmath>
#include <cstdint>

namespace vorn::testing {

struct Rng {
    std::uint64_t state;
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    std::int32_t below(std::int32_t m) { return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(m)); }
    // Box-Muller from two uniforms, the first drawn again while it is 0.
    double normal() {
        double u1 = uniform();
        while (u1 == 0.0) u1 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * uniform());
    }
};

}  // namespace vorn::testing

#endif
