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

// The Gray-code steps [first, end) of every subset: step t's left set holds
// level 0 and the levels b + 1 of the bits b of t ^ (t >> 1), so step t
// moves level ctz(t) + 1 to the other side; the mask with every level left
// is skipped. The levels' counts are in the table.
void exhaustive_steps(const CodedNode &node, std::int32_t present, std::int32_t smallest_child,
                      std::uint32_t first, std::uint32_t end, SubsetScratch &s, Running &run,
                      const std::int32_t *sizes) {
    const std::size_t cells = node.cells();
    std::int32_t *left = s.left.get();
    const auto level_counts = [&](std::int32_t l) { return s.level_counts.get() + static_cast<std::size_t>(l) * cells; };
    const std::uint32_t every = (std::uint32_t{1} << (present - 1)) - 1;
    std::uint32_t mask = first ^ (first >> 1);
    std::memcpy(left, level_counts(0), cells * sizeof(std::int32_t));
    std::int32_t left_size = sizes[s.levels[0]];
    for (std::int32_t bit = 0; bit + 1 < present; ++bit)
        if ((mask >> bit) & 1u) {
            const std::int32_t *counts = level_counts(bit + 1);
            for (std::size_t c = 0; c < cells; ++c) left[c] += counts[c];
            left_size += sizes[s.levels[bit + 1]];
        }
    if (mask != every && admissible(left_size, node.n, smallest_child))
        run.offer(split_criterion(node, left, left_size, s), mask, left_size);
    for (std::uint32_t t = first + 1; t < end; ++t) {
        const int bit = std::countr_zero(t);
        mask ^= std::uint32_t{1} << bit;
        const std::int32_t *counts = level_counts(bit + 1);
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

// The number of present levels of j at the node.
std::int32_t present_count(const CodedNode &node, std::int32_t j) {
    const std::int32_t *sizes = node.totals + static_cast<std::size_t>(j) * node.k;
    return static_cast<std::int32_t>(std::count_if(sizes, sizes + node.k, [](std::int32_t m) { return m > 0; }));
}

bool searched_exhaustively(std::int32_t present, SubsetMode mode) {
    return mode == SubsetMode::exhaustive && present <= largest_exhaustive_levels;
}

// Steps 0 .. 2^(L-1) - 1 in parts of at least steps_per_part, two per
// worker at most: each part counts the levels again. One part on one worker.
std::uint32_t part_count(std::int32_t present, std::int32_t workers) {
    const std::uint32_t steps = std::uint32_t{1} << (present - 1);
    const auto most = static_cast<std::uint32_t>(workers > 1 ? 2 * workers : 1);
    return std::clamp<std::uint32_t>(steps / steps_per_part, 1, most);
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
    if (!scratch_ || !best_ || !sides_.allocate(static_cast<std::size_t>(p) * static_cast<std::size_t>(k)) ||
        !modes_.allocate(static_cast<std::size_t>(p)) || !tasks_.allocate(subset_task_room(p, workers)))
        return false;
    for (std::int32_t w = 0; w < workers; ++w)
        if (!scratch(w).allocate(n, p, k)) return false;
    return true;
}

namespace {

// The variable's best from its running best, with its sides.
void conclude(const CodedNode &node, std::int32_t j, std::int32_t present, bool exhaustive, const Running &run,
              const SubsetScratch &s, SubsetSplit &best, LevelSide *sides) {
    best = SubsetSplit{};
    best.variable = run.chosen ? j : -1;
    best.criterion = run.best;
    best.left_size = run.left_size;
    best.levels = present;
    best.exhaustive = exhaustive;
    best.rank = run.rank;
    write_sides(node, present, exhaustive, s, best, sides);
}

// Part `part` of variable j's exhaustive search, which has more than one.
void search_part(const CodedNode &node, std::int32_t j, double g, std::int32_t smallest_child, std::uint32_t part,
                 std::uint32_t parts, SubsetScratch &s, SubsetPart &out) {
    const std::int32_t present = find_levels(node, j, s);
    count_levels(node, j, present, s);
    const std::uint32_t steps = std::uint32_t{1} << (present - 1);
    const std::uint32_t first = static_cast<std::uint32_t>(std::uint64_t{steps} * part / parts);
    const std::uint32_t end = static_cast<std::uint32_t>(std::uint64_t{steps} * (part + 1) / parts);
    Running run{g};
    exhaustive_steps(node, present, smallest_child, first, end, s, run,
                     node.totals + static_cast<std::size_t>(j) * node.k);
    out = SubsetPart{run.best, run.rank, run.left_size, run.chosen};
}

// Variable j's best from the bests of its parts, in any order.
void finish_parts(const CodedNode &node, std::int32_t j, double g, const SubsetTask *parts, std::uint32_t count,
                  SubsetScratch &s, SubsetSplit &best, LevelSide *sides) {
    const std::int32_t present = find_levels(node, j, s);
    Running run{g};
    for (std::uint32_t part = 0; part < count; ++part) {
        const SubsetPart &r = parts[part].result;
        if (r.chosen) run.offer(r.best, r.rank, r.left_size);
    }
    conclude(node, j, present, true, run, s, best, sides);
}

}  // namespace

void best_subset_of_variable(const CodedNode &node, std::int32_t j, double g, const SubsetOptions &options,
                             SubsetScratch &s, SubsetSplit &best, LevelSide *sides) {
    const std::int32_t present = find_levels(node, j, s);
    const bool exhaustive = searched_exhaustively(present, options.mode);
    Running run{g};
    if (present >= 2 && exhaustive) {
        count_levels(node, j, present, s);
        exhaustive_steps(node, present, options.smallest_child, 0, std::uint32_t{1} << (present - 1), s, run,
                         node.totals + static_cast<std::size_t>(j) * node.k);
    } else if (present >= 2) {
        ordered_search(node, j, present, options.smallest_child, s, run);
    }
    conclude(node, j, present, exhaustive, run, s, best, sides);
}

void search_subset_variables(const CodedNode &node, double g, std::int32_t smallest_child,
                             const SubsetMode *modes, Workers workers, SubsetScratch *scratch,
                             SubsetTask *tasks, SubsetSplit *best, LevelSide *sides) {
    // Work items: one per variable searched whole, one per part of the others.
    std::size_t count = 0;
    for (std::int32_t j = 0; j < node.p; ++j) {
        if (modes[j] == SubsetMode::skipped) continue;
        const std::int32_t present = present_count(node, j);
        const std::uint32_t parts =
            present >= 2 && searched_exhaustively(present, modes[j]) ? part_count(present, workers.count) : 1;
        for (std::uint32_t part = 0; part < parts; ++part) tasks[count++] = SubsetTask{j, part, parts, {}};
    }
    const auto k = static_cast<std::size_t>(node.k);
    const bool finished = share_work(count, workers, [&](std::size_t i, std::int32_t w) {
        SubsetTask &task = tasks[i];
        if (task.parts > 1) {
            search_part(node, task.j, g, smallest_child, task.part, task.parts, scratch[w], task.result);
            return;
        }
        SubsetOptions options;
        options.smallest_child = smallest_child;
        options.mode = modes[task.j];
        best_subset_of_variable(node, task.j, g, options, scratch[w], best[task.j], sides + static_cast<std::size_t>(task.j) * k);
    });
    if (!finished) return;
    for (std::size_t i = 0; i < count; i += tasks[i].parts)
        if (tasks[i].parts > 1)
            finish_parts(node, tasks[i].j, g, tasks + i, tasks[i].parts, scratch[0], best[tasks[i].j],
                         sides + static_cast<std::size_t>(tasks[i].j) * k);
}

void best_subset_split(const CodedNode &node, double g, const SubsetOptions &options, SubsetMemory &memory,
                       SubsetSplit &best, LevelSide *sides) {
    const std::int32_t workers = std::min(options.threads, memory.workers());
    std::fill(memory.modes(), memory.modes() + node.p, options.mode);
    search_subset_variables(node, g, options.smallest_child, memory.modes(), workers, &memory.scratch(0),
                            memory.tasks(), &memory.best(0), memory.sides(0));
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
