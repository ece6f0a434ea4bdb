// Dispatch of the production search: the node criterion first, then the
// search that fits the criterion kind and the data, the straightforward
// search wherever neither applies.
#include "split/fast_search.hpp"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "foundation/one_based.hpp"
#include "split/counted_categorical.hpp"
#include "split/filtered_continuous.hpp"
#include "vorn.h"

namespace vorn {

namespace {

// Beyond this size the bound's indices could pass 2^32.
constexpr std::int32_t largest_dimension = std::int32_t{1} << 28;

}  // namespace

bool default_threshold(const double *data, std::int32_t n, double &threshold,
                       std::uint32_t *index) {
    std::uint32_t *owned = nullptr;
    if (index == nullptr) {
        owned = static_cast<std::uint32_t *>(
            std::malloc(static_cast<std::size_t>(n) * sizeof(std::uint32_t)));
        if (owned == nullptr) return false;
        index = owned;
    }
    indexx(static_cast<std::uint32_t>(n), one_based(data), one_based(index));
    threshold = (data[index[1] - 1] + data[index[2] - 1]) * 0.5;
    std::free(owned);
    return true;
}

namespace {

// The node criterion over the host's order of observations: the data
// matrix's columns are the column table's rows, cell for cell, and crit only
// reads them.
bool node_criterion(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                    double &g) {
    auto *columns = static_cast<double **>(std::malloc(static_cast<std::size_t>(p) * sizeof(double *)));
    if (columns == nullptr) return false;
    for (std::int32_t v = 0; v < p; ++v)
        columns[v] = const_cast<double *>(data + static_cast<std::size_t>(v) * static_cast<std::size_t>(n));
    g = crit(columns, 1, n, p, kind, n);
    std::free(columns);
    return true;
}

// Scratch first, the data matrix read only after it is all in hand: a call
// whose scratch cannot be had goes to the straightforward search, which
// refuses it without reading the data when its own tables cannot be had.
template <typename Scratch, typename Search>
bool search_with(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                 Scratch &scratch, bool allocated, Search &&search, SplitAnswer &answer,
                 FastSplitStats &s) {
    double g;
    if (!allocated || !node_criterion(data, n, p, kind, g)) return false;
    // A NaN node criterion (any NaN or infinity under the continuous
    // criterion, a code outside 1..k under the categorical one) takes no cut:
    // every strict comparison with it is false.
    if (std::isnan(g)) {
        double threshold;
        if (!default_threshold(data, n, threshold)) return false;
        s.node_criterion_nan = true;
        answer.variable = 1;
        answer.threshold = threshold;
        answer.criterion = g;
        return true;
    }
    return search(data, g, scratch, answer, s);
}

}  // namespace

SplitAnswer fast_split(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                       FastSplitStats *stats) {
    FastSplitStats local;
    FastSplitStats &s = stats != nullptr ? *stats : local;
    s = FastSplitStats{};
    // Nodes without a cut, and nodes too large for the bound.
    if (n <= 3 || p <= 0 || n > largest_dimension || p > largest_dimension)
        return reference_split(data, n, p, kind);

    SplitAnswer answer;
    bool answered;
    if (kind == 0) {
        ContinuousScratch scratch;
        const bool allocated = scratch.allocate(n, p);
        answered = search_with(data, n, p, kind, scratch, allocated, filtered_continuous_split,
                               answer, s);
    } else {
        CategoricalScratch scratch;
        const bool allocated = scratch.allocate(n, p, kind);
        answered = search_with(data, n, p, kind, scratch, allocated, counted_categorical_split,
                               answer, s);
    }
    if (!answered) {
        s = FastSplitStats{};
        return reference_split(data, n, p, kind);
    }
    s.fast_path = true;
    return answer;
}

}  // namespace vorn
