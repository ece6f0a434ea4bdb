#include "mutual_information/category_codes.hpp"

namespace vorn {

// Two running maxima keep the comparisons from waiting on each other; only a
// matrix with every code in range is converted.
std::uint32_t largest_code(const double *data, std::size_t count, std::int32_t k) {
    const CodeRange in_range(k);
    bool all_in_range = true;
    double largest[2] = {1.0, 1.0};
    std::size_t index = 0;
    for (; index + 2 <= count; index += 2)
        for (std::size_t lane = 0; lane < 2; ++lane) {
            const double code = data[index + lane];
            all_in_range &= in_range.contains(code);
            largest[lane] = code > largest[lane] ? code : largest[lane];
        }
    for (; index < count; ++index) {
        const double code = data[index];
        all_in_range &= in_range.contains(code);
        largest[0] = code > largest[0] ? code : largest[0];
    }
    if (!all_in_range) return 0;
    return static_cast<std::uint32_t>(largest[0] > largest[1] ? largest[0] : largest[1]);
}

}  // namespace vorn
