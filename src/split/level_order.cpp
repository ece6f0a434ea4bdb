/*
 * Puts the present levels of a categorical variable in order by their share of one category of a
 * guiding variable. order_levels picks that variable and category, then sorts by exact integer
 * comparison, taking level counts from a ready table or from rows grouped by group_rows.
 * TableLevelOrdering turns a node's columns into the code matrix and totals that order_levels
 * reads, then calls it without a table. They share one scratch: levels and level_of must be filled
 * first, and tally must be zero whenever level_counts starts.
 */
#include "split/level_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "criterion/shares.hpp"
#include "split/subset_search.hpp"

namespace vorn {

namespace {

// Codes are stored row by row, p to a row: with p = 3, variable 1 of row 2 is codes[7].
std::int32_t code_at(const CodedNode &node, std::uint32_t row, std::int32_t v) {
    return node.codes[static_cast<std::size_t>(row) * static_cast<std::size_t>(node.p) + static_cast<std::size_t>(v)];
}

// An empty count gives 0, the limit of m ln m, where 0 * log(0) would be NaN and spoil the whole
// sum.
double m_ln_m(std::int64_t m) { return m > 0 ? static_cast<double>(m) * std::log(static_cast<double>(m)) : 0.0; }

// l is a position among the present levels, not a code; s.levels turns it into the code that
// indexes j's totals.
std::int32_t level_size(const CodedNode &node, std::int32_t j, const SubsetScratch &s, std::int32_t l) {
    return node.totals[static_cast<std::size_t>(j) * node.k + s.levels[l]];
}

// Level l's counts of variable v, ascending by category, each category it
// carries once: visit(category, count). A level of many rows against k is
// tallied in k cells (zero before and after); a smaller one, of fewer than
// sorted_level_rows(k), is sorted.
template <typename Visit>
void level_counts(const CodedNode &node, std::int32_t v, std::int32_t l, SubsetScratch &s, Visit visit) {
    const std::int32_t first = s.starts[l], end = s.starts[l + 1], rows = end - first;
    if (rows >= sorted_level_rows(node.k)) {
        // With k = 64 the limit is 5 rows: a level of 5 is tallied here, one of 4 is sorted below.
        for (std::int32_t r = first; r < end; ++r) ++s.tally[code_at(node, s.rows[r], v)];
        for (std::int32_t c = 0; c < node.k; ++c)
            if (s.tally[c] != 0) {
                visit(c, s.tally[c]);
                // Zeroing each cell once visited leaves tally clear for the next level.
                s.tally[c] = 0;
            }
        return;
    }
    std::int32_t *codes = s.sorted_codes.get();
    for (std::int32_t r = 0; r < rows; ++r) codes[r] = code_at(node, s.rows[first + r], v);
    std::sort(codes, codes + rows);
    for (std::int32_t r = 0; r < rows;) {
        std::int32_t next = r + 1;
        while (next < rows && codes[next] == codes[r]) ++next;
        visit(codes[r], next - r);
        r = next;
    }
}

// Level l's counts of variable v from the table of every level's counts.
const std::int32_t *table_counts(const CodedNode &node, std::int32_t v, std::int32_t l, const SubsetScratch &s) {
    return s.level_table.get() + static_cast<std::size_t>(l) * node.cells() + static_cast<std::size_t>(v) * node.k;
}

// n times the mutual information of j's levels and v, in level then
// category order.
double association(const CodedNode &node, std::int32_t j, std::int32_t present, bool counted, SubsetScratch &s,
                   std::int32_t v) {
    // For two levels of two rows, each level holding its own category of v, within is 0, whole is
    // 4 ln 2 - 4 ln 4 and the result is 4 ln 2. Were both categories in each level, it would be 0.
    double within = 0.0;
    for (std::int32_t l = 0; l < present; ++l) {
        if (counted) {
            const std::int32_t *counts = table_counts(node, v, l, s);
            for (std::int32_t c = 0; c < node.k; ++c) within += m_ln_m(counts[c]);
        } else {
            level_counts(node, v, l, s, [&](std::int32_t, std::int32_t m) { within += m_ln_m(m); });
        }
        within -= m_ln_m(level_size(node, j, s, l));
    }
    double whole = -m_ln_m(node.n);
    for (std::int32_t c = 0; c < node.k; ++c) whole += m_ln_m(node.totals[static_cast<std::size_t>(v) * node.k + c]);
    return within - whole;
}

std::int32_t guiding_variable(const CodedNode &node, std::int32_t j, std::int32_t present, bool counted,
                              SubsetScratch &s) {
    // Starting from j covers a node with one variable; the strict comparison below keeps the first
    // v among equals.
    std::int32_t chosen = j;
    double most = -std::numeric_limits<double>::infinity();
    for (std::int32_t v = 0; v < node.p; ++v) {
        if (v == j) continue;
        const double a = association(node, j, present, counted, s, v);
        if (a > most) {
            most = a;
            chosen = v;
        }
    }
    return chosen;
}

std::int32_t most_frequent(const CodedNode &node, std::int32_t v) {
    const std::int32_t *counts = node.totals + static_cast<std::size_t>(v) * node.k;
    return static_cast<std::int32_t>(std::max_element(counts, counts + node.k) - counts);
}

}  // namespace

// A counting sort: sizes 2 and 3 give starts 0, 2, 5, and tally holds each level's next free
// place. Every code j takes in the node must be a present level, since level_of has no valid
// position for another.
void group_rows(const CodedNode &node, std::int32_t j, std::int32_t present, SubsetScratch &s) {
    const std::int32_t *sizes = node.totals + static_cast<std::size_t>(j) * node.k;
    s.starts[0] = 0;
    for (std::int32_t l = 0; l < present; ++l) {
        s.starts[l + 1] = s.starts[l] + sizes[s.levels[l]];
        s.tally[l] = s.starts[l];
    }
    for (std::int32_t i = 0; i < node.n; ++i)
        s.rows[s.tally[s.level_of[code_at(node, static_cast<std::uint32_t>(i), j)]]++] = static_cast<std::uint32_t>(i);
    // level_counts counts up from zero in the same cells, so the write positions must not remain.
    std::memset(s.tally.get(), 0, static_cast<std::size_t>(present) * sizeof(std::int32_t));
}

void order_levels(const CodedNode &node, std::int32_t j, std::int32_t present, bool counted, SubsetScratch &s) {
    if (!counted) group_rows(node, j, present, s);
    const std::int32_t v = guiding_variable(node, j, present, counted, s), c = most_frequent(node, v);
    for (std::int32_t l = 0; l < present; ++l) {
        s.order[l] = l;
        std::int32_t carried = 0;
        if (counted) carried = table_counts(node, v, l, s)[c];
        else
            for (std::int32_t r = s.starts[l]; r < s.starts[l + 1]; ++r) carried += code_at(node, s.rows[r], v) == c;
        s.carried[l] = carried;
    }
    // Share a / N above share b / M exactly when a M > b N.
    std::sort(s.order.get(), s.order.get() + present, [&](std::int32_t x, std::int32_t y) {
        // The products are 64-bit because two 32-bit counts can overflow when multiplied. A level
        // with 2 of 3 rows goes before one with 3 of 5, as 2 * 5 > 3 * 3. An empty level would tie
        // with every other and break the strict ordering std::sort requires, so each level needs a
        // row.
        const std::int64_t ax = s.carried[x], ay = s.carried[y];
        const std::int64_t nx = level_size(node, j, s, x), ny = level_size(node, j, s, y);
        return ax * ny > ay * nx || (ax * ny == ay * nx && x < y);
    });
}

TableLevelOrdering::TableLevelOrdering(const NodeData &node, const MixedVariables &vars, const Memory &memory,
                                       NanValues nan)
    : node_(node), vars_(vars), memory_(memory), missing_(nan == NanValues::missing) {
    // Without memory it is never asked for an order.
    if (memory_.slot_of == nullptr) return;
    // Slots number the categorical variables without gaps: a continuous variable, then factors of
    // 3 and 5 categories get -1, 0, 1, and k_ becomes 5, or 6 with missing values.
    for (std::int32_t v = 0; v < vars.p; ++v) {
        memory_.slot_of[v] = is_categorical(vars.kinds[v]) ? slots_++ : -1;
        if (is_categorical(vars.kinds[v])) k_ = std::max(k_, vars.categories[v] + (missing_ ? 1 : 0));
    }
}

bool TableLevelOrdering::needed(const MixedVariables &vars) {
    for (std::int32_t v = 0; v < vars.p; ++v)
        if (vars.kinds[v] == VariableKind::unordered &&
            !exhaustive_subsets(vars.categories[v], vars.prefixes_only(v)))
            return true;
    return false;
}

// Codes outside their categories make the node criterion NaN, and no
// ordering is asked for then; they are passed over.
void TableLevelOrdering::read() const {
    const auto slots = static_cast<std::size_t>(slots_);
    std::memset(memory_.totals, 0, slots * static_cast<std::size_t>(k_) * sizeof(std::int32_t));
    for (std::int32_t v = 0; v < vars_.p; ++v) {
        const std::int32_t s = memory_.slot_of[v];
        if (s < 0) continue;
        const CodeRange range(vars_.categories[v]);
        const double *column = node_.column(v);
        for (std::int32_t i = 0; i < node_.n; ++i) {
            if (!range.contains(column[i])) continue;
            const std::int32_t cell = code_cell(column[i]);
            memory_.codes[static_cast<std::size_t>(i) * slots + static_cast<std::size_t>(s)] = cell;
            ++memory_.totals[static_cast<std::size_t>(s) * static_cast<std::size_t>(k_) + static_cast<std::size_t>(cell)];
        }
    }
    read_ = true;
}

// The codes of the rows observed on j, in the node's order, a missing code
// as category k_; their number.
std::int32_t TableLevelOrdering::read_observed_on(std::int32_t j) const {
    const auto slots = static_cast<std::size_t>(slots_);
    std::memset(memory_.totals, 0, slots * static_cast<std::size_t>(k_) * sizeof(std::int32_t));
    const double *split = node_.column(j);
    std::int32_t m = 0;
    for (std::int32_t i = 0; i < node_.n; ++i) {
        if (is_missing(split[i])) continue;
        for (std::int32_t v = 0; v < vars_.p; ++v) {
            const std::int32_t s = memory_.slot_of[v];
            if (s < 0) continue;
            const double value = node_.column(v)[i];
            // The constructor's extra category keeps the last cell free for missing values: with
            // k_ = 5 they go to cell 4, even for a factor of two categories, whose cells 2 and 3
            // stay zero.
            const std::int32_t cell = is_missing(value) ? k_ - 1 : code_cell(value);
            memory_.codes[static_cast<std::size_t>(m) * slots + static_cast<std::size_t>(s)] = cell;
            ++memory_.totals[static_cast<std::size_t>(s) * static_cast<std::size_t>(k_) + static_cast<std::size_t>(cell)];
        }
        ++m;
    }
    return m;
}

void TableLevelOrdering::order(std::int32_t j, const std::int32_t *levels, std::int32_t present,
                               std::int32_t *order) const {
    std::int32_t rows = node_.n;
    if (missing_) rows = read_observed_on(j);
    else if (!read_) read();
    SubsetScratch &s = *memory_.scratch;
    const CodedNode coded{rows, slots_, k_, memory_.codes, memory_.totals};
    std::fill(s.level_of.get(), s.level_of.get() + k_, -1);
    for (std::int32_t l = 0; l < present; ++l) {
        // Codes count from 1 and cells from 0: levels 2, 4, 5 become cells 1, 3, 4, and
        // level_of[3] is 1.
        s.levels[l] = levels[l] - 1;
        s.level_of[levels[l] - 1] = l;
    }
    order_levels(coded, memory_.slot_of[j], present, false, s);
    // The result holds positions in levels, not codes: for levels 2, 4, 5 an order of 2, 0, 1
    // means codes 5, 2, 4.
    std::copy(s.order.get(), s.order.get() + present, order);
}

}  // namespace vorn
