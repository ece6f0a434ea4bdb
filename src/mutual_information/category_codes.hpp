// The data matrix's category codes: checked against 1..k and read as the
// zero-based categories that the counting works on, in the narrowest unsigned
// type that holds the largest code present.
#ifndef VORN_MUTUAL_INFORMATION_CATEGORY_CODES_HPP
#define VORN_MUTUAL_INFORMATION_CATEGORY_CODES_HPP

#include <cstddef>
#include <cstdint>

#include "criterion/shares.hpp"

namespace vorn {

// The largest category code present among data[0..count - 1], or 0 when some
// code is outside 1..k. The whole matrix is scanned without an early exit,
// which keeps the loop free of branches.
std::uint32_t largest_code(const double *data, std::size_t count, std::int32_t k);

// codes[i] = the zero-based category of data[i], for a matrix whose every code
// is in range (largest_code found none outside) and fits in Code.
template <typename Code>
void read_categories(const double *data, std::size_t count, Code *codes) {
    for (std::size_t index = 0; index < count; ++index)
        codes[index] = static_cast<Code>(code_cell(data[index]));
}

}  // namespace vorn

#endif
