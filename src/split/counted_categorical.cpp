// Categorical criterion scored from category counts.
//
// A child's categorical criterion depends only on how many of its N
// observations carry each code of each variable: the share of a code carried
// m times is the double reached by m additions of w = 1.0 / N to 0.0, the same
// whatever the order of the observations. So one table of those repeated sums
// per child size, and per-variable counts kept along the split variable's
// ascending order, give every cut's literal criterion with the literal
// operations (the 1e-5 share threshold, the cell order, the negation, the
// product by N before the division by n), in O(n + p k) per cut instead of
// O(p n), and with no reordering of the table.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "split/counted_categorical.hpp"

namespace vorn {

namespace {

constexpr double share_threshold = 1e-5;
// Beyond this many count cells the tables are not worth building.
constexpr std::int64_t largest_count_table = std::int64_t{1} << 26;
// Count cells of all runs of one split variable, kept when they fit in cache
// and in twice the n p cells of the codes.
constexpr std::size_t group_count_cells = std::size_t{1} << 18;

std::size_t run_count_capacity(std::int32_t n, std::int32_t p) {
    const std::size_t codes = static_cast<std::size_t>(n) * static_cast<std::size_t>(p);
    return codes < group_count_cells / 2 ? 2 * codes : group_count_cells;
}

// shares[m] = m additions of 1.0 / size to 0.0, for m = 0..size.
void fill_shares(double *shares, std::int32_t size) {
    const double w = 1.0 / static_cast<double>(size);
    double share = 0.0;
    shares[0] = share;
    for (std::int32_t m = 1; m <= size; ++m) {
        share += w;
        shares[m] = share;
    }
}

// The sum over the variables of the entropies crit adds up for one child.
double entropy_sum(const std::int32_t *counts, std::int32_t p, std::int32_t k,
                   const double *shares) {
    double sum = 0.0;
    for (std::int32_t v = 0; v < p; ++v) {
        const std::int32_t *cells = counts + static_cast<std::size_t>(v) * k;
        double terms = 0.0;
        for (std::int32_t c = 0; c < k; ++c) {
            const double share = shares[cells[c]];
            if (share > share_threshold) terms += share * std::log(share);
        }
        sum += -terms;
    }
    return sum;
}

// Codes read as entropy reads them, by truncation; false for a code outside
// 1..k, whose entropy is NaN and which the straightforward search handles.
bool read_codes(const double *data, std::int32_t n, std::int32_t p, std::int32_t k,
                CategoricalScratch &s) {
    const auto rows = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(p);
    const double beyond = static_cast<double>(k) + 1.0;
    for (std::size_t v = 0; v < columns; ++v) {
        std::int32_t *totals = s.totals + v * static_cast<std::size_t>(k);
        for (std::size_t i = 0; i < rows; ++i) {
            const double code = data[i + v * rows];
            if (!(code >= 1.0 && code < beyond)) return false;
            const std::int32_t cell = static_cast<std::int32_t>(code) - 1;
            s.codes[i * columns + v] = cell;
            ++totals[cell];
        }
    }
    return true;
}

}  // namespace

CategoricalScratch::~CategoricalScratch() {
    std::free(group_counts);
    std::free(group_end);
    std::free(group_of);
    release_value_order(sort);
    std::free(thresholds);
    std::free(best);
    std::free(sorted);
    std::free(order);
    std::free(right_shares);
    std::free(left_shares);
    std::free(right);
    std::free(left);
    std::free(totals);
    std::free(codes);
}

bool CategoricalScratch::allocate(std::int32_t rows_in, std::int32_t columns_in, std::int32_t kind) {
    n = rows_in;
    p = columns_in;
    k = kind;
    // k <= 0 makes every entropy of a non-empty range NaN, so the node
    // criterion is NaN and no count is ever needed.
    if (k <= 0) return true;
    if (static_cast<std::int64_t>(p) * k > largest_count_table) return false;
    const auto rows = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(p);
    const std::size_t cells = columns * static_cast<std::size_t>(k);
    codes = static_cast<std::int32_t *>(std::malloc(rows * columns * sizeof(std::int32_t)));
    totals = static_cast<std::int32_t *>(std::calloc(cells, sizeof(std::int32_t)));
    left = static_cast<std::int32_t *>(std::malloc(cells * sizeof(std::int32_t)));
    right = static_cast<std::int32_t *>(std::malloc(cells * sizeof(std::int32_t)));
    left_shares = static_cast<double *>(std::malloc((rows + 1) * sizeof(double)));
    right_shares = static_cast<double *>(std::malloc((rows + 1) * sizeof(double)));
    order = static_cast<std::uint32_t *>(std::malloc(rows * sizeof(std::uint32_t)));
    sorted = static_cast<double *>(std::malloc(rows * sizeof(double)));
    best = static_cast<double *>(std::malloc(columns * sizeof(double)));
    thresholds = static_cast<double *>(std::malloc(columns * sizeof(double)));
    group_of = static_cast<std::int32_t *>(std::malloc(rows * sizeof(std::int32_t)));
    group_end = static_cast<std::int32_t *>(std::malloc(rows * sizeof(std::int32_t)));
    group_counts = static_cast<std::int32_t *>(
        std::malloc(run_count_capacity(n, p) * sizeof(std::int32_t)));
    return group_of && group_end && group_counts && codes && totals && left && right && left_shares && right_shares && order &&
           sorted && best && thresholds && allocate_value_order(sort, n);
}

bool counted_categorical_split(const double *data, double g, CategoricalScratch &s,
                               SplitAnswer &answer, FastSplitStats &stats) {
    const std::int32_t n = s.n, p = s.p, k = s.k;
    if (k <= 0 || !read_codes(data, n, p, k, s)) return false;
    const auto rows = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(p);
    const std::size_t cells = columns * static_cast<std::size_t>(k);
    const double divisor = static_cast<double>(n);

    for (std::size_t j = 0; j < columns; ++j) {
        ascending_order(data + j * rows, s.sort, s.order, s.sorted);
        std::memset(s.left, 0, cells * sizeof(std::int32_t));
        // Each variable's own search, as the straightforward one: best from g,
        // strict improvement, the default cut L = 2.
        double best = g;
        std::int32_t chosen_left = 2;
        // The left child's counts are in s.left.
        const auto score = [&](std::int32_t left) {
            ++stats.admissible_cuts;
            for (std::size_t c = 0; c < cells; ++c) s.right[c] = s.totals[c] - s.left[c];
            fill_shares(s.left_shares, left);
            fill_shares(s.right_shares, n - left);
            const double left_crit =
                (static_cast<double>(left) * entropy_sum(s.left, p, k, s.left_shares)) / divisor;
            const double right_crit =
                (static_cast<double>(n - left) * entropy_sum(s.right, p, k, s.right_shares)) /
                divisor;
            const double c = left_crit + right_crit;
            if (best > c) {
                best = c;
                chosen_left = left;
            }
        };

        // Runs of equal values of the split variable: a cut lies only between two.
        std::int32_t groups = 0;
        for (std::int32_t position = 0; position < n; ++position) {
            if (position == 0 || s.sorted[position - 1] != s.sorted[position]) ++groups;
            s.group_of[s.order[position]] = groups - 1;
            s.group_end[groups - 1] = position + 1;
        }
        if (static_cast<std::size_t>(groups) * cells <= run_count_capacity(n, p)) {
            // Few runs: every run's counts in one pass over the codes in the
            // host's order, then the runs added up from the left.
            std::memset(s.group_counts, 0, static_cast<std::size_t>(groups) * cells * sizeof(std::int32_t));
            for (std::size_t i = 0; i < rows; ++i) {
                const std::int32_t *row = s.codes + i * columns;
                std::int32_t *counts = s.group_counts + static_cast<std::size_t>(s.group_of[i]) * cells;
                for (std::size_t v = 0; v < columns; ++v) ++counts[v * static_cast<std::size_t>(k) + row[v]];
            }
            for (std::int32_t run = 0; run + 1 < groups; ++run) {
                const std::int32_t *counts = s.group_counts + static_cast<std::size_t>(run) * cells;
                for (std::size_t c = 0; c < cells; ++c) s.left[c] += counts[c];
                const std::int32_t left = s.group_end[run];
                if (left >= 2 && left <= n - 2) score(left);
            }
        } else {
            for (std::int32_t position = 0; position <= n - 3; ++position) {
                const std::int32_t *row = s.codes + static_cast<std::size_t>(s.order[position]) * columns;
                for (std::size_t v = 0; v < columns; ++v) ++s.left[v * static_cast<std::size_t>(k) + row[v]];
                const std::int32_t left = position + 1;
                if (left >= 2 && s.sorted[left - 1] != s.sorted[left]) score(left);
            }
        }
        s.best[j] = best;
        s.thresholds[j] = (s.sorted[chosen_left - 1] + s.sorted[chosen_left]) * 0.5;
    }
    stats.candidates = stats.admissible_cuts;
    stats.exact_evaluations = stats.admissible_cuts;

    std::int32_t chosen = 0;
    double running = g;
    for (std::int32_t j = 0; j < p; ++j)
        if (running > s.best[j]) {
            chosen = j;
            running = s.best[j];
        }
    if (running < g) {
        answer.variable = chosen + 1;
        answer.threshold = s.thresholds[chosen];
        answer.criterion = running;
        return true;
    }
    double threshold;
    if (!default_threshold(data, n, threshold, s.order)) return false;
    answer.variable = 1;
    answer.threshold = threshold;
    answer.criterion = g;
    return true;
}

}  // namespace vorn
