/*
 * Computes the matrix directly from the definition, with no integer counts and nothing kept from
 * one pair to the next. The codes are checked and the tables allocated first; then each pair with
 * i <= j zeroes the tables, accumulates its shares, sums its terms and writes both mirrored
 * elements.
 */
#include "mutual_information/reference_mutual_information.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "criterion/shares.hpp"
#include "foundation/row_matrices.hpp"
#include "vorn.h"

namespace vorn {

namespace {

bool codes_in_range(const double *data, std::int64_t count, std::int32_t k) {
    const CodeRange in_range(k);
    for (std::int64_t index = 0; index < count; ++index)
        if (!in_range.contains(data[index])) return false;
    return true;
}

}  // namespace

void reference_im(const double *data, const std::int32_t *p_address,
                  const std::int32_t *n_address, const std::int32_t *k_address,
                  double *result) {
    const std::int32_t p = *p_address;
    const std::int32_t n = *n_address;
    const std::int32_t k = *k_address;
    // Must precede the loops, which use the cell of each code as an index without a bounds check.
    if (p > 0 && n > 0 && !codes_in_range(data, std::int64_t{n} * p, k)) return;

    const std::size_t cells = k > 0 ? static_cast<std::size_t>(k) : 0;
    auto *first = static_cast<double *>(std::calloc(cells, sizeof(double)));
    auto *second = static_cast<double *>(std::calloc(cells, sizeof(double)));
    double **joint = alloc2dd(k, k);
    // With k <= 0 there are no cells to hold, so the null or empty blocks do not count as a
    // failure.
    const bool allocated = cells == 0 || (first != nullptr && second != nullptr &&
                                          matrix_is_complete(joint, k, k));
    const double w = 1.0 / static_cast<double>(n);

    for (std::int32_t i = 0; allocated && i < p; ++i) {
        for (std::int32_t j = i; j < p; ++j) {
            // Variable v's values are data[v * n .. v * n + n - 1].
            const std::int64_t start_i = std::int64_t{i} * n, start_j = std::int64_t{j} * n;
            for (std::int32_t a = 0; a < k; ++a) first[a] = 0.0;
            for (std::int32_t b = 0; b < k; ++b) second[b] = 0.0;
            for (std::int32_t r = 0; r < n; ++r) {
                // Adding w repeatedly is not the same as multiplying by the count: for n = 10, ten
                // additions of 0.1 give 0.9999999999999999, not 1.
                first[code_cell(data[start_i + r])] += w;
                second[code_cell(data[start_j + r])] += w;
            }
            for (std::int32_t a = 0; a < k; ++a)
                for (std::int32_t b = 0; b < k; ++b) joint[a][b] = 0.0;
            for (std::int32_t r = 0; r < n; ++r)
                joint[code_cell(data[start_i + r])][code_cell(data[start_j + r])] += w;

            double sum = 0.0;
            for (std::int32_t a = 0; a < k; ++a)
                for (std::int32_t b = 0; b < k; ++b) {
                    const double share = joint[a][b];
                    // An empty cell stops at the first test, so the logarithm is never taken of
                    // zero.
                    if (takes_part(share) && takes_part(first[a]) && takes_part(second[b])) {
                        const double product = first[a] * second[b];
                        sum += share * std::log(share / product);
                    }
                }
            // On the diagonal both writes hit the same element.
            result[j + std::int64_t{i} * p] = sum;
            result[i + std::int64_t{j} * p] = sum;
        }
    }

    std::free(first);
    std::free(second);
    free2dd(joint, k);
}

}  // namespace vorn
