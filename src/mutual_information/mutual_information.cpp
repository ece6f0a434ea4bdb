// Pairwise mutual information of categorical variables, in nats, with each
// variable's entropy on the diagonal.
//
// The value of a pair is fixed, bit for bit, by the method's own arithmetic:
// every share is the double that c additions of w = 1.0 / n give, a cell takes
// part only when its joint share and both marginal shares exceed 1e-5, each
// term is J * log(J / (A * B)) with A * B formed first, and the terms are
// added from +0.0 in ascending (a, b) order. The work is arranged so that the
// same doubles come out more cheaply:
//  - the double after c additions depends on c alone, so the counts are kept
//    as integers and looked up in a table of the repeated-addition doubles,
//    built once per call by the same additions;
//  - that table grows monotonically (each addition of w > 0 rounds to a value
//    no smaller), so "share > 1e-5" is "count >= least" for one least count,
//    and a joint count never exceeds either marginal count: a cell whose joint
//    share passes the threshold has both marginal shares passing too;
//  - a variable's marginal counts are the same in every pair, so they are
//    gathered once per variable, as its ascending list of categories present;
//  - empty cells add nothing, so only cells at present categories are visited,
//    still in ascending (a, b) order.
#include "mutual_information/mutual_information.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vorn.h"

namespace vorn {

namespace {

constexpr double share_threshold = 1e-5;

// The pair table is used while it holds at most this many cells per
// observation; beyond that sorting the pair's keys costs less than the table.
constexpr std::uint64_t table_cells_per_observation = 16;

// NaN and infinities fail the test, so no code outside 1..k is ever converted.
bool code_in_range(double code, double limit) { return code >= 1.0 && code < limit; }

// The largest category code present, or 0 when some code is outside 1..k.
std::uint32_t largest_code(const double *data, std::size_t count, std::int32_t k) {
    const double limit = static_cast<double>(k) + 1.0;
    std::uint32_t largest = 0;
    for (std::size_t index = 0; index < count; ++index) {
        if (!code_in_range(data[index], limit)) return 0;
        largest = std::max(largest, static_cast<std::uint32_t>(data[index]));
    }
    return largest;
}

// Every block is owned here and released together; a null block after
// allocation means the call is refused.
struct Scratch {
    double *shares = nullptr;             // shares[c]: w added c times, c = 0..n
    void *codes = nullptr;                // zero-based categories, column-major n x p
    std::size_t *level_start = nullptr;   // variable v's levels: [start[v], start[v + 1])
    std::uint32_t *levels = nullptr;      // ascending categories present
    std::int32_t *level_counts = nullptr; // observations in each level
    std::int32_t *tally = nullptr;        // K counters, for listing levels by counting
    std::int32_t *table = nullptr;        // K x K pair counts, all zero between pairs
    std::uint64_t *keys = nullptr;        // n keys, for sorting

    ~Scratch() {
        std::free(shares);
        std::free(codes);
        std::free(level_start);
        std::free(levels);
        std::free(level_counts);
        std::free(tally);
        std::free(table);
        std::free(keys);
    }
};

// The running sum of the terms, in the order they are offered.
struct TermSum {
    const double *shares;
    double sum = 0.0;

    void add(std::int32_t joint_count, std::int32_t first_count, std::int32_t second_count) {
        const double joint = shares[joint_count];
        const double product = shares[first_count] * shares[second_count];
        sum += joint * std::log(joint / product);
    }
};

struct Levels {
    const std::uint32_t *category;
    const std::int32_t *count;
    std::size_t size;
};

template <typename Code>
class PairwiseMatrix {
public:
    PairwiseMatrix(const Scratch &scratch, std::int32_t p, std::int32_t n, std::uint32_t width,
                   std::int32_t least)
        : scratch_(scratch), codes_(static_cast<const Code *>(scratch.codes)), p_(p), n_(n),
          width_(width), least_(least) {}

    void convert(const double *data) const {
        Code *codes = static_cast<Code *>(scratch_.codes);
        const std::size_t count = std::size_t(n_) * std::size_t(p_);
        for (std::size_t index = 0; index < count; ++index)
            codes[index] = static_cast<Code>(static_cast<std::uint32_t>(data[index]) - 1u);
    }

    // Lists each variable's categories present, ascending, with their counts.
    void list_levels() const {
        std::size_t next = 0;
        for (std::int32_t v = 0; v < p_; ++v) {
            scratch_.level_start[v] = next;
            next = scratch_.tally != nullptr ? levels_by_counting(column(v), next)
                                             : levels_by_sorting(column(v), next);
        }
        scratch_.level_start[p_] = next;
    }

    void compute(double *result, bool by_table) const {
        for (std::int32_t i = 0; i < p_; ++i) {
            write(result, i, i, diagonal(i));
            for (std::int32_t j = i + 1; j < p_; ++j)
                write(result, i, j, by_table ? pair_by_table(i, j) : pair_by_sorting(i, j));
        }
    }

private:
    const Code *column(std::int32_t v) const { return codes_ + std::size_t(v) * std::size_t(n_); }

    Levels levels(std::int32_t v) const {
        const std::size_t start = scratch_.level_start[v];
        return {scratch_.levels + start, scratch_.level_counts + start,
                scratch_.level_start[v + 1] - start};
    }

    std::size_t levels_by_counting(const Code *codes, std::size_t next) const {
        std::int32_t *tally = scratch_.tally;
        for (std::int32_t r = 0; r < n_; ++r) ++tally[codes[r]];
        for (std::uint32_t a = 0; a < width_; ++a) {
            if (tally[a] == 0) continue;
            scratch_.levels[next] = a;
            scratch_.level_counts[next] = tally[a];
            tally[a] = 0;
            ++next;
        }
        return next;
    }

    std::size_t levels_by_sorting(const Code *codes, std::size_t next) const {
        std::uint64_t *keys = scratch_.keys;
        for (std::int32_t r = 0; r < n_; ++r) keys[r] = codes[r];
        std::sort(keys, keys + n_);
        for (std::int32_t r = 0; r < n_;) {
            std::int32_t end = r + 1;
            while (end < n_ && keys[end] == keys[r]) ++end;
            scratch_.levels[next] = static_cast<std::uint32_t>(keys[r]);
            scratch_.level_counts[next] = end - r;
            ++next;
            r = end;
        }
        return next;
    }

    // The joint table of a variable with itself holds its marginal counts on
    // the diagonal and nothing elsewhere.
    double diagonal(std::int32_t v) const {
        const Levels own = levels(v);
        TermSum sum{scratch_.shares};
        for (std::size_t x = 0; x < own.size; ++x)
            if (own.count[x] >= least_) sum.add(own.count[x], own.count[x], own.count[x]);
        return sum.sum;
    }

    // Counts into the K x K table, then visits the cells at present categories
    // in ascending (a, b) order, returning each to zero for the next pair.
    double pair_by_table(std::int32_t i, std::int32_t j) const {
        const Code *first = column(i);
        const Code *second = column(j);
        std::int32_t *table = scratch_.table;
        for (std::int32_t r = 0; r < n_; ++r)
            ++table[std::size_t(first[r]) * width_ + second[r]];

        const Levels rows = levels(i);
        const Levels columns = levels(j);
        TermSum sum{scratch_.shares};
        for (std::size_t x = 0; x < rows.size; ++x) {
            std::int32_t *row = table + std::size_t(rows.category[x]) * width_;
            const bool row_passes = rows.count[x] >= least_;
            for (std::size_t y = 0; y < columns.size; ++y) {
                std::int32_t &cell = row[columns.category[y]];
                if (row_passes && cell >= least_) sum.add(cell, rows.count[x], columns.count[y]);
                cell = 0;
            }
        }
        return sum.sum;
    }

    // Sorts the pair's keys (first category in the high half, so that key
    // order is (a, b) order) and adds one term per run of equal keys.
    double pair_by_sorting(std::int32_t i, std::int32_t j) const {
        const Code *first = column(i);
        const Code *second = column(j);
        std::uint64_t *keys = scratch_.keys;
        for (std::int32_t r = 0; r < n_; ++r)
            keys[r] = (std::uint64_t(first[r]) << 32) | std::uint64_t(second[r]);
        std::sort(keys, keys + n_);

        const Levels rows = levels(i);
        const Levels columns = levels(j);
        const std::uint32_t *columns_end = columns.category + columns.size;
        TermSum sum{scratch_.shares};
        std::size_t x = 0;
        for (std::int32_t r = 0; r < n_;) {
            std::int32_t end = r + 1;
            while (end < n_ && keys[end] == keys[r]) ++end;
            const std::int32_t count = end - r;
            if (count >= least_) {
                const auto a = static_cast<std::uint32_t>(keys[r] >> 32);
                const auto b = static_cast<std::uint32_t>(keys[r]);
                while (rows.category[x] != a) ++x;
                const std::size_t y =
                    std::size_t(std::lower_bound(columns.category, columns_end, b) -
                                columns.category);
                sum.add(count, rows.count[x], columns.count[y]);
            }
            r = end;
        }
        return sum.sum;
    }

    // Element (j, i) first, then (i, j); on the diagonal both are one element.
    void write(double *result, std::int32_t i, std::int32_t j, double value) const {
        const auto size = std::size_t(p_);
        result[std::size_t(j) + std::size_t(i) * size] = value;
        result[std::size_t(i) + std::size_t(j) * size] = value;
    }

    const Scratch &scratch_;
    const Code *codes_;
    std::int32_t p_;
    std::int32_t n_;
    std::uint32_t width_;  // K, the largest code present
    std::int32_t least_;   // the smallest count whose share exceeds the threshold
};

template <typename T>
T *allocate(std::size_t count) {
    return static_cast<T *>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

// Builds shares[c] for c = 0..n by the same additions the counts stand for,
// and returns the smallest count whose share exceeds the threshold (n + 1 if
// none does).
std::int32_t build_shares(double *shares, std::int32_t n) {
    const double w = 1.0 / static_cast<double>(n);
    shares[0] = 0.0;
    std::int32_t least = n + 1;
    for (std::int32_t c = 1; c <= n; ++c) {
        shares[c] = shares[c - 1] + w;
        if (least > n && shares[c] > share_threshold) least = c;
    }
    return least;
}

template <typename Code>
MutualInformationOutcome compute(const double *data, std::int32_t p, std::int32_t n,
                                 std::uint32_t width, double *result, JointCounting counting) {
    const auto observations = static_cast<std::size_t>(n);
    const auto variables = static_cast<std::size_t>(p);
    const std::uint64_t cells = std::uint64_t(width) * width;
    const bool by_table =
        counting == JointCounting::table ||
        (counting == JointCounting::automatic &&
         cells <= table_cells_per_observation * std::uint64_t(observations));
    const bool levels_by_counting = width <= std::max<std::size_t>(observations, 1u << 16);
    const bool needs_keys = !levels_by_counting || (p > 1 && !by_table);
    // No variable has more levels than it has observations or categories.
    const std::size_t most_levels = std::min<std::size_t>(observations, width);

    Scratch scratch;
    scratch.shares = allocate<double>(observations + 1);
    scratch.codes = allocate<Code>(observations * variables);
    scratch.level_start = allocate<std::size_t>(variables + 1);
    scratch.levels = allocate<std::uint32_t>(most_levels * variables);
    scratch.level_counts = allocate<std::int32_t>(most_levels * variables);
    if (levels_by_counting) scratch.tally = allocate<std::int32_t>(width);
    if (p > 1 && by_table) scratch.table = allocate<std::int32_t>(static_cast<std::size_t>(cells));
    if (needs_keys) scratch.keys = allocate<std::uint64_t>(observations);
    if (scratch.shares == nullptr || scratch.codes == nullptr || scratch.level_start == nullptr ||
        scratch.levels == nullptr || scratch.level_counts == nullptr ||
        (levels_by_counting && scratch.tally == nullptr) ||
        (p > 1 && by_table && scratch.table == nullptr) ||
        (needs_keys && scratch.keys == nullptr))
        return MutualInformationOutcome::no_memory;

    const std::int32_t least = build_shares(scratch.shares, n);
    const PairwiseMatrix<Code> matrix(scratch, p, n, width, least);
    matrix.convert(data);
    matrix.list_levels();
    matrix.compute(result, by_table);
    return MutualInformationOutcome::written;
}

}  // namespace

MutualInformationOutcome mutual_information(const double *data, std::int32_t p,
                                            std::int32_t n, std::int32_t k, double *result,
                                            JointCounting counting) {
    if (p <= 0) return MutualInformationOutcome::nothing_to_write;
    const auto variables = static_cast<std::size_t>(p);
    if (n <= 0) {
        // No observation: no share passes the threshold, every sum stays +0.0.
        for (std::size_t index = 0; index < variables * variables; ++index) result[index] = 0.0;
        return MutualInformationOutcome::written;
    }
    // Every code is checked before anything is written, so that a refused call
    // leaves the host's result as it was. k <= 0 leaves no code in range.
    const std::uint32_t width = largest_code(data, std::size_t(n) * variables, k);
    if (width == 0) return MutualInformationOutcome::code_out_of_range;
    if (width <= 1u << 8) return compute<std::uint8_t>(data, p, n, width, result, counting);
    if (width <= 1u << 16) return compute<std::uint16_t>(data, p, n, width, result, counting);
    return compute<std::uint32_t>(data, p, n, width, result, counting);
}

}  // namespace vorn

extern "C" void im(const double *data, const int32_t *p, const int32_t *n, const int32_t *k,
                   double *result) {
    vorn::mutual_information(data, *p, *n, *k, result);
}
