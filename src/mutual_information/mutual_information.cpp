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
//    still in ascending (a, b) order;
//  - joint counts are integers, so any exact way of counting serves: a table
//    of counts, sorted pair keys, or, for few categories, the common bits of
//    two indicator masks, the last row and column of the pair's counts then
//    following from the marginal counts by subtraction.
#include "mutual_information/mutual_information.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "criterion/shares.hpp"
#include "mutual_information/common_bits.hpp"
#include "vorn.h"

namespace vorn {

namespace {

// The pair table is used while it holds at most this many cells per
// observation; beyond that sorting the pair's keys costs less than the table.
constexpr std::uint64_t table_cells_per_observation = 16;

// Indicator masks are built when no code exceeds this, and a pair is counted
// from them when it needs at most so many mask intersections (one pass over
// n / 64 words each, against one pass over n codes for the table). Measured
// break-even on uniform codes: about 9 categories a side with a
// population-count instruction, 4 without.
constexpr std::uint32_t mask_width_limit = 16;
constexpr std::int64_t mask_intersections_limit = 64;
constexpr std::int64_t mask_intersections_limit_portable = 9;

enum class PairMethod { masks, table, sorted_keys };

// The largest category code present, or 0 when some code is outside 1..k.
// The whole matrix is scanned without an early exit, which keeps the loop
// free of branches; only a matrix with every code in range is converted.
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

// Every block is owned here and released together; a null block after
// allocation means the call is refused.
struct Scratch {
    double *shares = nullptr;             // shares[c]: w added c times, c = 0..n
    void *codes = nullptr;                // zero-based categories, column-major n x p
    std::size_t *level_start = nullptr;   // variable v's levels: [start[v], start[v + 1])
    std::uint32_t *levels = nullptr;      // ascending categories present
    std::int32_t *level_counts = nullptr; // observations in each level
    std::int32_t *tally = nullptr;        // 4 x K counters, for listing levels by counting
    std::int32_t *table = nullptr;        // K x K pair counts, all zero between pairs
    std::uint64_t *keys = nullptr;        // n keys, for sorting
    std::uint64_t *masks = nullptr;       // one mask of `words` words per level
    std::int32_t *pair_counts = nullptr;  // a pair's counts from masks, levels x levels
    std::size_t words = 0;                // 64-bit words per mask

    ~Scratch() {
        std::free(shares);
        std::free(codes);
        std::free(level_start);
        std::free(levels);
        std::free(level_counts);
        std::free(tally);
        std::free(table);
        std::free(keys);
        std::free(masks);
        std::free(pair_counts);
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

// Bit b set when codes[b] is the category, for b < count <= 64.
template <typename Code>
std::uint64_t equal_bits(const Code *codes, std::int32_t count, std::uint32_t category) {
    std::uint64_t bits = 0;
    for (std::int32_t b = 0; b < count; ++b)
        bits |= std::uint64_t(codes[b] == category) << b;
    return bits;
}

#if defined(__SSE2__)
// The same for one-byte codes, sixteen codes per comparison.
template <>
std::uint64_t equal_bits(const std::uint8_t *codes, std::int32_t count, std::uint32_t category) {
    if (count < 64) {
        std::uint64_t bits = 0;
        for (std::int32_t b = 0; b < count; ++b)
            bits |= std::uint64_t(codes[b] == category) << b;
        return bits;
    }
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(category));
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + 16 * part));
        const auto equal = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
        bits |= std::uint64_t(equal) << (16 * part);
    }
    return bits;
}
#endif

template <typename Code>
class PairwiseMatrix {
public:
    PairwiseMatrix(const Scratch &scratch, std::int32_t p, std::int32_t n, std::uint32_t width,
                   std::int64_t least)
        : scratch_(scratch), codes_(static_cast<const Code *>(scratch.codes)), p_(p), n_(n),
          width_(width), least_(least) {}

    void convert(const double *data) const {
        Code *codes = static_cast<Code *>(scratch_.codes);
        const std::size_t count = std::size_t(n_) * std::size_t(p_);
        for (std::size_t index = 0; index < count; ++index)
            codes[index] = static_cast<Code>(code_cell(data[index]));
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

    // Sets bit r of the mask of level x when observation r is in category x,
    // one 64-bit word at a time.
    void build_masks() const {
        const std::size_t words = scratch_.words;
        for (std::int32_t v = 0; v < p_; ++v) {
            const Code *codes = column(v);
            const Levels own = levels(v);
            std::uint64_t *masks = scratch_.masks + scratch_.level_start[v] * words;
            for (std::size_t w = 0; w < words; ++w) {
                const std::size_t first = w * 64;
                const auto count = static_cast<std::int32_t>(
                    std::min<std::size_t>(64, std::size_t(n_) - first));
                for (std::size_t x = 0; x < own.size; ++x)
                    masks[x * words + w] = equal_bits(codes + first, count, own.category[x]);
            }
        }
    }

    void compute(double *result, JointCounting counting, bool popcount_instruction) const {
        for (std::int32_t i = 0; i < p_; ++i) {
            write(result, i, i, diagonal(i));
            for (std::int32_t j = i + 1; j < p_; ++j) {
                double value = 0.0;
                switch (method(i, j, counting, popcount_instruction)) {
                case PairMethod::masks:
                    value = popcount_instruction ? pair_by_masks<true>(i, j)
                                                 : pair_by_masks<false>(i, j);
                    break;
                case PairMethod::table: value = pair_by_table(i, j); break;
                case PairMethod::sorted_keys: value = pair_by_sorting(i, j); break;
                }
                write(result, i, j, value);
            }
        }
    }

private:
    const Code *column(std::int32_t v) const { return codes_ + std::size_t(v) * std::size_t(n_); }

    Levels levels(std::int32_t v) const {
        const std::size_t start = scratch_.level_start[v];
        return {scratch_.levels + start, scratch_.level_counts + start,
                scratch_.level_start[v + 1] - start};
    }

    static std::size_t level_of(const Levels &own, std::uint32_t category) {
        return std::size_t(std::lower_bound(own.category, own.category + own.size, category) -
                           own.category);
    }

    PairMethod method(std::int32_t i, std::int32_t j, JointCounting counting,
                      bool popcount_instruction) const {
        switch (counting) {
        case JointCounting::indicator_masks: return PairMethod::masks;
        case JointCounting::table: return PairMethod::table;
        case JointCounting::sorted_keys: return PairMethod::sorted_keys;
        case JointCounting::automatic: break;
        }
        if (scratch_.masks != nullptr) {
            const auto intersections = std::int64_t(levels(i).size - 1) *
                                       std::int64_t(levels(j).size - 1);
            if (intersections <= (popcount_instruction ? mask_intersections_limit
                                                       : mask_intersections_limit_portable))
                return PairMethod::masks;
        }
        return scratch_.table != nullptr ? PairMethod::table : PairMethod::sorted_keys;
    }

    std::size_t levels_by_counting(const Code *codes, std::size_t next) const {
        // Four tallies, taken in turn, so that runs of one code do not make
        // each increment wait on the one before.
        std::int32_t *tally = scratch_.tally;
        const std::size_t width = width_;
        for (std::int32_t r = 0; r < n_; ++r) ++tally[std::size_t(r & 3) * width + codes[r]];
        for (std::uint32_t a = 0; a < width_; ++a) {
            const std::int32_t count =
                (tally[a] + tally[width + a]) + (tally[2 * width + a] + tally[3 * width + a]);
            for (std::size_t part = 0; part < 4; ++part) tally[part * width + a] = 0;
            if (count == 0) continue;
            scratch_.levels[next] = a;
            scratch_.level_counts[next] = count;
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

    // Intersects the masks of all levels but the last of each variable; the
    // last column of each row is what its marginal count leaves, and the last
    // row what the column marginals leave.
    template <bool popcount_instruction>
    double pair_by_masks(std::int32_t i, std::int32_t j) const {
        const Levels rows = levels(i);
        const Levels columns = levels(j);
        const std::size_t words = scratch_.words;
        const std::uint64_t *row_masks = scratch_.masks + scratch_.level_start[i] * words;
        const std::uint64_t *column_masks = scratch_.masks + scratch_.level_start[j] * words;
        std::int32_t *counts = scratch_.pair_counts;
        const std::size_t last_row = rows.size - 1, last_column = columns.size - 1;
        for (std::size_t y = 0; y < columns.size; ++y) counts[last_row * columns.size + y] =
            columns.count[y];
        for (std::size_t x = 0; x < last_row; ++x) {
            std::int32_t *row = counts + x * columns.size;
            std::int32_t rest = rows.count[x];
            for (std::size_t y = 0; y < last_column; ++y) {
                const std::uint64_t *first = row_masks + x * words;
                const std::uint64_t *second = column_masks + y * words;
                row[y] = popcount_instruction ? count_common_bits_popcnt(first, second, words)
                                              : count_common_bits(first, second, words);
                rest -= row[y];
            }
            row[last_column] = rest;
            for (std::size_t y = 0; y < columns.size; ++y)
                counts[last_row * columns.size + y] -= row[y];
        }

        TermSum sum{scratch_.shares};
        for (std::size_t x = 0; x < rows.size; ++x) {
            if (rows.count[x] < least_) continue;
            const std::int32_t *row = counts + x * columns.size;
            for (std::size_t y = 0; y < columns.size; ++y)
                if (row[y] >= least_) sum.add(row[y], rows.count[x], columns.count[y]);
        }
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
        TermSum sum{scratch_.shares};
        std::size_t x = 0;
        for (std::int32_t r = 0; r < n_;) {
            std::int32_t end = r + 1;
            while (end < n_ && keys[end] == keys[r]) ++end;
            const std::int32_t count = end - r;
            if (count >= least_) {
                const auto a = static_cast<std::uint32_t>(keys[r] >> 32);
                while (rows.category[x] != a) ++x;
                const std::size_t y = level_of(columns, static_cast<std::uint32_t>(keys[r]));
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
    std::int64_t least_;   // the smallest count whose share exceeds the threshold
};

template <typename T>
T *allocate(std::size_t count) {
    return static_cast<T *>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

template <typename Code>
MutualInformationOutcome compute(const double *data, std::int32_t p, std::int32_t n,
                                 std::uint32_t width, double *result, JointCounting counting) {
    const auto observations = static_cast<std::size_t>(n);
    const auto variables = static_cast<std::size_t>(p);
    const bool pairs = p > 1;
    const std::uint64_t cells = std::uint64_t(width) * width;
    const bool automatic = counting == JointCounting::automatic;
    const bool masks = pairs && (counting == JointCounting::indicator_masks ||
                                 (automatic && width <= mask_width_limit));
    const bool table = pairs && (counting == JointCounting::table ||
                                 (automatic && cells <= table_cells_per_observation *
                                                            std::uint64_t(observations)));
    const bool sorted_pairs = pairs && (counting == JointCounting::sorted_keys ||
                                        (automatic && !table));
    const bool levels_by_counting = width <= std::max<std::size_t>(observations, 1u << 16);
    const bool keys = sorted_pairs || !levels_by_counting;
    // No variable has more levels than it has observations or categories.
    const std::size_t most_levels = std::min<std::size_t>(observations, width);

    Scratch scratch;
    scratch.words = (observations + 63) / 64;
    scratch.shares = allocate<double>(observations + 1);
    scratch.codes = allocate<Code>(observations * variables);
    scratch.level_start = allocate<std::size_t>(variables + 1);
    scratch.levels = allocate<std::uint32_t>(most_levels * variables);
    scratch.level_counts = allocate<std::int32_t>(most_levels * variables);
    if (levels_by_counting) scratch.tally = allocate<std::int32_t>(4 * std::size_t(width));
    if (table) scratch.table = allocate<std::int32_t>(static_cast<std::size_t>(cells));
    if (keys) scratch.keys = allocate<std::uint64_t>(observations);
    if (masks) {
        scratch.masks = allocate<std::uint64_t>(most_levels * variables * scratch.words);
        scratch.pair_counts = allocate<std::int32_t>(most_levels * most_levels);
    }
    if (scratch.shares == nullptr || scratch.codes == nullptr || scratch.level_start == nullptr ||
        scratch.levels == nullptr || scratch.level_counts == nullptr ||
        (levels_by_counting && scratch.tally == nullptr) || (table && scratch.table == nullptr) ||
        (keys && scratch.keys == nullptr) ||
        (masks && (scratch.masks == nullptr || scratch.pair_counts == nullptr)))
        return MutualInformationOutcome::no_memory;

    fill_shares(scratch.shares, n);
    const std::int64_t least = least_count_taking_part(scratch.shares, n);
    const PairwiseMatrix<Code> matrix(scratch, p, n, width, least);
    matrix.convert(data);
    matrix.list_levels();
    if (masks) matrix.build_masks();
    matrix.compute(result, counting, has_popcount_instruction());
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
