// Subset splits scored from category counts.
//
// A child's categorical criterion depends only on its size N and on how many
// of its observations carry each code of each variable (the derivation is
// the one of the counted categorical search): the share of a code carried m
// times is the double that m additions of 1.0 / N give, whatever the order of
// the observations. So each present level's counts, gathered once per split
// variable, give every subset's left counts by sums of levels, and its right
// counts as the node's less the left's. Walking the subsets in Gray-code
// order moves one level between the children per candidate; the shares come
// from a ladder per child size (share_ladder.hpp), and the criterion is
// formed with the literal operations: the 1e-5 threshold, cells in code
// order, the negation, the product by N before the division by n, left
// child, right child, then the sum.
#include "tree/subset_search.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "criterion/shares.hpp"
#include "foundation/worker_threads.hpp"
#include "split/cut_rule.hpp"
#include "tree/level_order.hpp"

namespace vorn::tree {

namespace {

// The sum over the variables of the entropies crit adds up for one child
// whose counts count(cell) gives.
template <typename Count>
double entropy_sum(std::int32_t p, std::int32_t k, const ShareLadder &shares, Count count) {
    double sum = 0.0;
    for (std::int32_t v = 0; v < p; ++v) {
        double terms = 0.0;
        for (std::int32_t c = 0; c < k; ++c) {
            // No addition gives the share 0.0, which never takes part.
            const std::int32_t m = count(static_cast<std::size_t>(v) * static_cast<std::size_t>(k) + c);
            if (m != 0) add_entropy_term(terms, shares.share(m));
        }
        sum += -terms;
    }
    return sum;
}

double split_criterion(const CodedNode &node, const std::int32_t *left, std::int32_t left_size, SubsetScratch &s) {
    const std::int32_t right_size = node.n - left_size;
    s.left_shares.build(left_size);
    s.right_shares.build(right_size);
    const double divisor = static_cast<double>(node.n);
    const double left_sum = entropy_sum(node.p, node.k, s.left_shares, [&](std::size_t c) { return left[c]; });
    const double right_sum = entropy_sum(node.p, node.k, s.right_shares,
                                         [&](std::size_t c) { return node.totals[c] - left[c]; });
    const double left_crit = (static_cast<double>(left_size) * left_sum) / divisor;
    const double right_crit = (static_cast<double>(right_size) * right_sum) / divisor;
    return left_crit + right_crit;
}

// The running best of one split variable. Candidates may come out of rank
// order: a strictly lower criterion displaces the best, and so does an equal
// one of lower rank, which the canonical order would have met first.
struct Running {
    double best;
    std::uint32_t rank = 0;
    std::int32_t left_size = 0;
    bool chosen = false;

    void offer(double c, std::uint32_t candidate, std::int32_t size) {
        if (improves(best, c) || (chosen && c == best && candidate < rank)) {
            best = c;
            rank = candidate;
            left_size = size;
            chosen = true;
        }
    }
};

bool admissible(std::int32_t left_size, std::int32_t n, std::int32_t smallest_child) {
    return left_size >= smallest_child && n - left_size >= smallest_child;
}

// The present levels of j, ascending, in s.levels; each category's level in s.level_of.
std::int32_t find_levels(const CodedNode &node, std::int32_t j, SubsetScratch &s) {
    const std::int32_t *sizes = node.totals + static_cast<std::size_t>(j) * node.k;
    std::int32_t present = 0;
    for (std::int32_t c = 0; c < node.k; ++c) {
        s.level_of[c] = sizes[c] > 0 ? present : -1;
        if (sizes[c] > 0) s.levels[present++] = c;
    }
    return present;
}

void count_levels(const CodedNode &node, std::int32_t j, std::int32_t present, SubsetScratch &s) {
    const std::size_t cells = node.cells(), columns = static_cast<std::size_t>(node.p);
    const auto k = static_cast<std::size_t>(node.k);
    std::memset(s.level_counts.get(), 0, static_cast<std::size_t>(present) * cells * sizeof(std::int32_t));
    for (std::size_t i = 0; i < static_cast<std::size_t>(node.n); ++i) {
        const std::int32_t *row = node.codes + i * columns;
        std::int32_t *counts = s.level_counts.get() + static_cast<std::size_t>(s.level_of[row[j]]) * cells;
        for (std::size_t v = 0; v < columns; ++v) ++counts[v * k + static_cast<std::size_t>(row[v])];
    }
}

// Every subset in Gray-code order: from rank 0, step t moves level
// ctz(t) + 1 to the other side; the one mask with every level left is skipped.
void exhaustive_search(const CodedNode &node, std::int32_t j, std::int32_t present, std::int32_t smallest_child,
                       SubsetScratch &s, Running &run) {
    count_levels(node, j, present, s);
    const std::size_t cells = node.cells();
    const std::int32_t *sizes = node.totals + static_cast<std::size_t>(j) * node.k;
    std::int32_t *left = s.left.get();
    std::memcpy(left, s.level_counts.get(), cells * sizeof(std::int32_t));
    std::int32_t left_size = sizes[s.levels[0]];
    const std::uint32_t every = (std::uint32_t{1} << (present - 1)) - 1;
    std::uint32_t mask = 0;
    if (admissible(left_size, node.n, smallest_child))
        run.offer(split_criterion(node, left, left_size, s), mask, left_size);
    for (std::uint32_t t = 1; t <= every; ++t) {
        const int bit = std::countr_zero(t);
        mask ^= std::uint32_t{1} << bit;
        const std::int32_t *counts = s.level_counts.get() + static_cast<std::size_t>(bit + 1) * cells;
        const std::int32_t size = sizes[s.levels[bit + 1]];
        if ((mask >> bit) & 1u) {
            for (std::size_t c = 0; c < cells; ++c) left[c] += counts[c];
            left_size += size;
        } else {
            for (std::size_t c = 0; c < cells; ++c) left[c] -= counts[c];
            left_size -= size;
        }
        if (mask != every && admissible(left_size, node.n, smallest_child))
            run.offer(split_criterion(node, left, left_size, s), mask, left_size);
    }
}

// Level l's counts added to the left child's: from the table or its rows.
void add_level(const CodedNode &node, std::int32_t l, bool counted, SubsetScratch &s) {
    const auto columns = static_cast<std::size_t>(node.p), k = static_cast<std::size_t>(node.k);
    std::int32_t *left = s.left.get();
    if (counted) {
        const std::int32_t *counts = s.level_counts.get() + static_cast<std::size_t>(l) * node.cells();
        for (std::size_t c = 0; c < node.cells(); ++c) left[c] += counts[c];
        return;
    }
    for (std::int32_t at = s.starts[l]; at < s.starts[l + 1]; ++at) {
        const std::int32_t *row = node.codes + static_cast<std::size_t>(s.rows[at]) * columns;
        for (std::size_t v = 0; v < columns; ++v) ++left[v * k + static_cast<std::size_t>(row[v])];
    }
}

// The prefixes of the level ordering, shortest first; rank = prefix length.
void ordered_search(const CodedNode &node, std::int32_t j, std::int32_t present, std::int32_t smallest_child,
                    SubsetScratch &s, Running &run) {
    const bool counted = present <= s.table_levels;
    if (counted) count_levels(node, j, present, s);
    order_levels(node, j, present, counted, s);
    std::memset(s.left.get(), 0, node.cells() * sizeof(std::int32_t));
    const std::int32_t *sizes = node.totals + static_cast<std::size_t>(j) * node.k;
    std::int32_t left_size = 0;
    for (std::int32_t r = 0; r + 1 < present; ++r) {
        const std::int32_t level = s.order[r];
        add_level(node, level, counted, s);
        left_size += sizes[s.levels[level]];
        if (admissible(left_size, node.n, smallest_child))
            run.offer(split_criterion(node, s.left.get(), left_size, s), static_cast<std::uint32_t>(r + 1), left_size);
    }
}

// The winner's sides, the lowest present level's side called left.
void write_sides(const CodedNode &node, std::int32_t present, bool exhaustive, const SubsetScratch &s,
                 SubsetSplit &best, LevelSide *sides) {
    std::fill(sides, sides + node.k, LevelSide::absent);
    for (std::int32_t l = 0; l < present; ++l) sides[s.levels[l]] = LevelSide::left;
    if (best.variable < 0) return;
    if (exhaustive) {
        for (std::int32_t l = 1; l < present; ++l)
            if (!((best.rank >> (l - 1)) & 1u)) sides[s.levels[l]] = LevelSide::right;
        return;
    }
    for (std::int32_t r = static_cast<std::int32_t>(best.rank); r < present; ++r) sides[s.levels[s.order[r]]] = LevelSide::right;
    if (sides[s.levels[0]] == LevelSide::left) return;
    for (std::int32_t l = 0; l < present; ++l)
        sides[s.levels[l]] = sides[s.levels[l]] == LevelSide::left ? LevelSide::right : LevelSide::left;
    best.left_size = node.n - best.left_size;
}

}  // namespace

std::int32_t SubsetScratch::levels_in_table(std::int32_t p, std::int32_t k) {
    const std::size_t cells = static_cast<std::size_t>(p) * static_cast<std::size_t>(k);
    const std::size_t fitting = std::max<std::size_t>(largest_exhaustive_levels, largest_level_table / cells);
    return static_cast<std::int32_t>(std::min(static_cast<std::size_t>(k), fitting));
}

bool SubsetScratch::allocate(std::int32_t n, std::int32_t p, std::int32_t k) {
    const std::size_t cells = static_cast<std::size_t>(p) * static_cast<std::size_t>(k);
    const auto categories = static_cast<std::size_t>(k);
    table_levels = levels_in_table(p, k);
    return level_counts.allocate(static_cast<std::size_t>(table_levels) * cells) && left.allocate(cells) &&
           level_of.allocate(categories) && levels.allocate(categories) && order.allocate(categories) &&
           starts.allocate(categories + 1) && tally.allocate_zeroed(categories) && carried.allocate(categories) &&
           rows.allocate(static_cast<std::size_t>(n));
}

bool SubsetMemory::allocate(std::int32_t n, std::int32_t p, std::int32_t k, std::int32_t workers) {
    k_ = k;
    workers_ = workers;
    scratch_.reset(new (std::nothrow) SubsetScratch[static_cast<std::size_t>(workers)]);
    best_.reset(new (std::nothrow) SubsetSplit[static_cast<std::size_t>(p)]);
    if (!scratch_ || !best_ || !sides_.allocate(static_cast<std::size_t>(p) * static_cast<std::size_t>(k)))
        return false;
    for (std::int32_t w = 0; w < workers; ++w)
        if (!scratch(w).allocate(n, p, k)) return false;
    return true;
}

void best_subset_of_variable(const CodedNode &node, std::int32_t j, double g, const SubsetOptions &options,
                             SubsetScratch &s, SubsetSplit &best, LevelSide *sides) {
    const std::int32_t present = find_levels(node, j, s);
    const bool exhaustive = options.mode == SubsetMode::exhaustive && present <= largest_exhaustive_levels;
    Running run{g};
    if (present >= 2 && exhaustive) exhaustive_search(node, j, present, options.smallest_child, s, run);
    else if (present >= 2) ordered_search(node, j, present, options.smallest_child, s, run);
    best = SubsetSplit{};
    best.variable = run.chosen ? j : -1;
    best.criterion = run.best;
    best.left_size = run.left_size;
    best.levels = present;
    best.exhaustive = exhaustive;
    best.rank = run.rank;
    write_sides(node, present, exhaustive, s, best, sides);
}

void best_subset_split(const CodedNode &node, double g, const SubsetOptions &options, SubsetMemory &memory,
                       SubsetSplit &best, LevelSide *sides) {
    const std::int32_t workers = std::min(options.threads, memory.workers());
    share_work(static_cast<std::size_t>(node.p), workers, [&](std::size_t j, std::int32_t worker) {
        const auto v = static_cast<std::int32_t>(j);
        best_subset_of_variable(node, v, g, options, memory.scratch(worker), memory.best(v), memory.sides(v));
    });
    // Across variables only a strictly lower criterion displaces the running choice.
    std::int32_t chosen = -1;
    double running = g;
    for (std::int32_t j = 0; j < node.p; ++j)
        if (improves(running, memory.best(j).criterion)) {
            chosen = j;
            running = memory.best(j).criterion;
        }
    best = SubsetSplit{};
    best.criterion = g;
    std::fill(sides, sides + node.k, LevelSide::absent);
    if (chosen < 0) return;
    best = memory.best(chosen);
    std::copy(memory.sides(chosen), memory.sides(chosen) + node.k, sides);
}

double coded_node_criterion(const CodedNode &node, ShareLadder &shares) {
    shares.build(node.n);
    const double sum = entropy_sum(node.p, node.k, shares, [&](std::size_t c) { return node.totals[c]; });
    return (static_cast<double>(node.n) * sum) / static_cast<double>(node.n);
}

SubsetStatus subset_split(const NodeData &data, std::int32_t k, const SubsetOptions &options, SubsetSplit &best,
                          LevelSide *sides) {
    const std::int32_t workers = std::max(1, options.threads);
    ScratchBlock<std::int32_t> codes, totals;
    SubsetMemory memory;
    if (!codes.allocate(static_cast<std::size_t>(data.n) * static_cast<std::size_t>(data.p)) ||
        !totals.allocate(static_cast<std::size_t>(data.p) * static_cast<std::size_t>(k)) ||
        !memory.allocate(data.n, data.p, k, workers))
        return SubsetStatus::out_of_memory;
    CodedNode node{data.n, data.p, k, codes.get(), totals.get()};
    if (!node.read(data)) return SubsetStatus::invalid_codes;
    const double g = coded_node_criterion(node, memory.scratch(0).left_shares);
    best_subset_split(node, g, options, memory, best, sides);
    return SubsetStatus::found;
}

}  // namespace vorn::tree
