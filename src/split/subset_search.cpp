// Subset splits scored from category counts.
//
// A child's categorical criterion depends only on its size N and on how many
// of its observations carry each code of each variable (the derivation is
// the one of the counted categorical search): the share of a code carried m
// times is the double that m additions of 1.0 / N give, whatever the order of
// the observations. So each present level's counts, gathered once per split
// variable, give every subset's left counts by sums of levels, and its right
// counts as the node's less the left's. The literal criterion is formed with
// the literal operations: shares from a ladder per child size
// (share_ladder.hpp), the 1e-5 threshold, cells in code order, the
// negation, the product by N before the division by n, left child, right
// child, then the sum. It visits only the node's cells that hold a count: a
// cell without one has the share 0.0 in both children, which never takes
// part, so leaving it out leaves every sum's bits as they are.
//
// Scoring every candidate literally costs a logarithm per cell and child:
// L - 1 prefixes of a factor with L levels then cost L times the node's
// cells (at least L), and 2^15 subsets of 16 levels 2^16 times p k. Instead
// each candidate's children are tallied (count_bound.hpp): their sizes and
// a fixed-point sum of m ln m over their cells, kept exactly as counts move
// between the children, which gives an interval [low, high] that holds the
// candidate's literal criterion. With U the lowest high end met (and g),
// the best candidate's criterion is at most U, and a candidate whose low end
// is above U is strictly worse than it: it can neither be the strict
// minimum nor tie with it. Only the others are scored literally, and the
// running best takes them by the tie rule (lower criterion, then lower
// rank), so the answer is the one of scoring every candidate in rank order.
//
// The ordered prefixes: one sweep adds the levels in prefix order and
// bounds every prefix (O(n p) tally changes, O(1) per prefix), a second
// adds them again and scores the prefixes whose low end is at most U. When
// scoring every prefix costs less than the sweeps (few levels), each is
// scored.
//
// The exhaustive search branches: level 0 stays left, and the other levels
// are given a side one at a time, largest first; a family is the set of
// candidates that complete one partial assignment, A the counts assigned
// left and B right. With F(x) = sum_v (N ln N - sum_c x_vc ln x_vc), the
// unthresholded criterion times n of counts x of size N, every candidate of
// the family has children A + sum of its free levels sent left, and B + the
// rest. F is the concave, degree-one homogeneous entropy form, so it is
// superadditive, F(x + y) >= F(x) + F(y) (mixing two samples never lowers
// the entropy: N H(x/N) + M H(y/M) <= (N + M) H((x + y)/(N + M))), and so
//     F(left) + F(right) >= F(A) + F(B) + sum over free levels u of F(x_u).
// The split variable j's own part of F gives more: each level carries a
// category of j of its own, so j's part of a side of N observations is
// N ln N - sum over its levels of N_l ln N_l, and a level of x observations
// added to it adds m(N, x) = (N + x) ln(N + x) - N ln N - x ln x, which grows
// with N (dm/dN = ln((N + x) / N) > 0). Sides only grow, so in whatever
// order its levels join, the final side's part is at least its part now
// plus, for each level that joins, m at the side's present size; and the
// level's own part F_j(x_u) is 0. So the bound adds, for every free level,
// the smaller of m(N_A, x_u) and m(N_B, x_u).
// The literal criterion is within the interval's literal error of F_kept /
// n, F_kept the sum over the cells a share threshold keeps; a dropped cell
// (count m below m*(N) <= m*(largest child) = m*) adds m ln(N/m) <=
// (m* - 1) ln N to F, and only a cell whose count in A (or B) is still below
// m* can be dropped at the end. So a family whose
//     (F(A) + F(B) + sum F(x_u) + sum min m - the doubtful cells'
//      (m* - 1) ln N) / n - the literal error of any child pair
// is above U holds no candidate that can be the best, and is left out
// whole. Below 10^5 observations no share is dropped and the correction is
// zero. The families' bounds use lower bounds of F from the fixed-point sums,
// with their errors (count_bound.hpp). A complete candidate gets its own
// interval, and is scored literally when its low end is at most U.
#include "split/subset_search.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "criterion/categorical_child.hpp"
#include "criterion/share_count.hpp"
#include "criterion/shares.hpp"
#include "foundation/worker_threads.hpp"
#include "split/cut_rule.hpp"
#include "split/level_order.hpp"

namespace vorn {

namespace {

constexpr double unit = 0x1p-53;

// The literal split criterion of the left child's counts `left` and the
// rest, over the node's cells with a count.
double literal_criterion(const CodedNode &node, const NodeCells &cells, const std::int32_t *left,
                         std::int32_t left_size, SubsetScratch &s) {
    const std::int32_t right_size = node.n - left_size;
    s.left_shares.build(left_size);
    s.right_shares.build(right_size);
    // Each child's cells of variable v are the listed ones before cells.ends[v].
    const auto child_sum = [&](bool on_left) {
        const ShareLadder &shares = on_left ? s.left_shares : s.right_shares;
        return entropy_sum(node.p, [&](std::int32_t v, double &terms) {
            for (std::int32_t at = v == 0 ? 0 : cells.ends[v - 1]; at < cells.ends[v]; ++at) {
                const std::int32_t cell = cells.cells[at];
                const std::int32_t m = on_left ? left[cell] : node.totals[cell] - left[cell];
                if (m != 0) add_entropy_term(terms, shares.share(m));
            }
        });
    };
    const double left_crit = categorical_child_criterion(left_size, child_sum(true), node.n);
    const double right_crit = categorical_child_criterion(right_size, child_sum(false), node.n);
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

bool admissible(std::int64_t left_size, std::int32_t n, std::int32_t smallest_child) {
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

std::int32_t level_size(const CodedNode &node, std::int32_t j, const SubsetScratch &s, std::int32_t l) {
    return node.totals[static_cast<std::size_t>(j) * node.k + s.levels[l]];
}

NodeCells list_cells(const CodedNode &node, SubsetScratch &s) {
    std::int32_t count = 0;
    for (std::int32_t v = 0; v < node.p; ++v) {
        const std::int32_t first = v * node.k;
        for (std::int32_t c = 0; c < node.k; ++c)
            if (node.totals[first + c] > 0) s.present[count++] = first + c;
        s.present_ends[v] = count;
    }
    return NodeCells{s.present.get(), s.present_ends.get(), count};
}

// The tallies of a left child with nothing and a right child with every
// observation of the node.
void start_tallies(const CodedNode &node, const NodeCells &cells, SubsetScratch &s) {
    s.left_tally.clear();
    s.right_tally.clear();
    s.right_tally.size = node.n;
    for (std::int32_t at = 0; at < cells.count; ++at)
        s.right_tally.change(0, node.totals[cells.cells[at]], s.logs);
}

// ---------------------------------------------------------------- ordered prefixes

// Whether a table of every level's p k counts fits in the scratch.
bool level_table_fits(const CodedNode &node, std::int32_t present, const SubsetScratch &s) {
    return static_cast<std::size_t>(present) * node.cells() <= s.level_table.size();
}

// Every level's counts in s.level_table, in one pass over the rows in the data's order.
void count_levels(const CodedNode &node, std::int32_t j, std::int32_t present, SubsetScratch &s) {
    const auto columns = static_cast<std::size_t>(node.p), k = static_cast<std::size_t>(node.k);
    const std::size_t cells = node.cells();
    std::int32_t *table = s.level_table.get();
    std::memset(table, 0, static_cast<std::size_t>(present) * cells * sizeof(std::int32_t));
    for (std::size_t i = 0; i < static_cast<std::size_t>(node.n); ++i) {
        const std::int32_t *row = node.codes + i * columns;
        std::int32_t *counts = table + static_cast<std::size_t>(s.level_of[row[j]]) * cells;
        for (std::size_t v = 0; v < columns; ++v) ++counts[v * k + static_cast<std::size_t>(row[v])];
    }
}

// Adds level l's counts to the left child's (or with sign -1 takes them
// away), from the table when `counted` and from its rows otherwise; with
// `tallied`, moves them in both tallies too.
template <bool tallied>
void move_level_left(const CodedNode &node, std::int32_t l, std::int32_t size, bool counted, SubsetScratch &s,
                     std::int32_t sign = 1) {
    const auto columns = static_cast<std::size_t>(node.p), k = static_cast<std::size_t>(node.k);
    std::int32_t *left = s.left.get();
    const auto change = [&](std::size_t cell, std::int32_t x) {
        const std::int32_t m = left[cell] += x;
        if constexpr (tallied) {
            const std::int32_t rest = node.totals[cell] - m;
            s.left_tally.change(m - x, m, s.logs);
            s.right_tally.change(rest + x, rest, s.logs);
        }
    };
    if (counted) {
        const std::int32_t *counts = s.level_table.get() + static_cast<std::size_t>(l) * node.cells();
        for (std::size_t cell = 0; cell < node.cells(); ++cell)
            if (counts[cell] != 0) change(cell, sign * counts[cell]);
    }
    for (std::int32_t at = s.starts[l]; !counted && at < s.starts[l + 1]; ++at) {
        const std::int32_t *row = node.codes + static_cast<std::size_t>(s.rows[at]) * columns;
        for (std::size_t v = 0; v < columns; ++v) change(v * k + static_cast<std::size_t>(row[v]), sign);
    }
    if constexpr (tallied) {
        s.left_tally.size += sign * size;
        s.right_tally.size -= sign * size;
    }
}

// The prefixes of the level ordering; rank = prefix length. Few prefixes
// (their literal scores cost less than the node's n p codes) are all scored;
// more are bounded first. s.left is zero before and after: each walk that
// adds the levels is followed by one that takes them away, longest prefix
// first, scoring on the way back where it scores.
void ordered_search(const CodedNode &node, const NodeCells &cells, std::int32_t j, std::int32_t present,
                    std::int32_t smallest_child, SubsetScratch &s, Running &run) {
    const bool counted = level_table_fits(node, present, s);
    if (counted) count_levels(node, j, present, s);
    order_levels(node, j, present, counted, s);
    const auto size_of = [&](std::int32_t r) { return level_size(node, j, s, s.order[r]); };
    const bool every = static_cast<std::int64_t>(present - 1) * cells.count <= static_cast<std::int64_t>(node.n) * node.p;
    std::int32_t left_size = 0;
    double limit = run.best;
    if (every) {
        for (std::int32_t r = 0; r + 1 < present; ++r) {
            move_level_left<false>(node, s.order[r], size_of(r), counted, s);
            left_size += size_of(r);
        }
    } else {
        s.logs.reach(node.n);
        const CountShape shape{node.n, node.p, node.k};
        start_tallies(node, cells, s);
        // A batch of levels is a unit of work, where a long sweep can be stopped.
        for (std::int32_t r = 0; r + 1 < present; ++r) {
            move_level_left<true>(node, s.order[r], size_of(r), counted, s);
            left_size += size_of(r);
            s.lows[r] = HUGE_VAL;
            if (!admissible(left_size, node.n, smallest_child)) continue;
            const Interval i = split_interval(child_interval(s.left_tally, shape, s.logs),
                                              child_interval(s.right_tally, shape, s.logs));
            s.lows[r] = i.low;
            limit = std::min(limit, i.high);
        }
    }
    for (std::int32_t r = present - 2; r >= 0; --r) {
        if (admissible(left_size, node.n, smallest_child) && (every || s.lows[r] <= limit))
            run.offer(literal_criterion(node, cells, s.left.get(), left_size, s), static_cast<std::uint32_t>(r + 1),
                      left_size);
        move_level_left<false>(node, s.order[r], size_of(r), counted, s, -1);
        left_size -= size_of(r);
    }
}

// ---------------------------------------------------------------- every subset

// Each level's cells with their counts, in s.level_cells from
// s.cell_starts[l]. When every level's p k counts fit in s.level_table they
// are counted there in one pass over the rows in the data's order, and
// listed; otherwise the rows are grouped by level and each level's counted
// in s.left (zero before and after), which reads the rows out of order.
void gather_level_cells(const CodedNode &node, std::int32_t j, std::int32_t present, SubsetScratch &s) {
    const auto columns = static_cast<std::size_t>(node.p), k = static_cast<std::size_t>(node.k);
    const std::size_t cells = node.cells();
    std::int32_t at = 0;
    if (level_table_fits(node, present, s)) {
        count_levels(node, j, present, s);
        const std::int32_t *table = s.level_table.get();
        for (std::int32_t l = 0; l < present; ++l) {
            s.cell_starts[l] = at;
            const std::int32_t *counts = table + static_cast<std::size_t>(l) * cells;
            for (std::size_t c = 0; c < cells; ++c)
                if (counts[c] != 0) s.level_cells[static_cast<std::size_t>(at++)] = {static_cast<std::int32_t>(c), counts[c]};
        }
        s.cell_starts[present] = at;
        return;
    }
    group_rows(node, j, present, s);
    std::int32_t *counts = s.left.get();
    for (std::int32_t l = 0; l < present; ++l) {
        s.cell_starts[l] = at;
        for (std::int32_t r = s.starts[l]; r < s.starts[l + 1]; ++r) {
            const std::int32_t *row = node.codes + static_cast<std::size_t>(s.rows[r]) * columns;
            for (std::size_t v = 0; v < columns; ++v) {
                const auto cell = static_cast<std::int32_t>(v * k + static_cast<std::size_t>(row[v]));
                if (counts[cell]++ == 0) s.level_cells[static_cast<std::size_t>(at++)].cell = cell;
            }
        }
        for (std::int32_t e = s.cell_starts[l]; e < at; ++e) {
            LevelCell &c = s.level_cells[static_cast<std::size_t>(e)];
            c.count = counts[c.cell];
            counts[c.cell] = 0;
        }
    }
    s.cell_starts[present] = at;
}

// The branch and bound over the sides of the free levels 1..L-1 (see the
// head of this file). Candidates are ranked by the levels sent left: bit
// l - 1 for level l.
class FamilySearch {
public:
    FamilySearch(const CodedNode &node, const NodeCells &cells, std::int32_t j, std::int32_t present,
                 std::int32_t smallest_child, SubsetScratch &s, Running &run)
        : node_(node), cells_(cells), smallest_(smallest_child), s_(s), run_(run),
          shape_{node.n, node.p, node.k}, every_((std::uint32_t{1} << (present - 1)) - 1) {
        // Free levels, largest first (lower level on ties): the sides of
        // large levels decide most of the bound.
        free_ = present - 1;
        for (std::int32_t b = 0; b < free_; ++b) branch_[b] = b + 1;
        std::sort(branch_, branch_ + free_, [&](std::int32_t x, std::int32_t y) {
            const std::int32_t a = level_size(node, j, s, x), b = level_size(node, j, s, y);
            return a > b || (a == b && x < y);
        });
        for (std::int32_t l = 0; l < present; ++l) size_[l] = level_size(node, j, s, l);
        own_low_[free_] = 0.0;
        rest_size_[free_] = 0;
        for (std::int32_t b = free_ - 1; b >= 0; --b) {
            const std::int32_t l = branch_[b];
            std::int64_t sum = 0;
            for (std::int32_t e = s.cell_starts[l]; e < s.cell_starts[l + 1]; ++e)
                sum += s.logs[s.level_cells[static_cast<std::size_t>(e)].count];
            own_low_[b] = own_low_[b + 1] + lower_unthresholded(size_[l], sum, shape_, s.logs);
            rest_size_[b] = rest_size_[b + 1] + size_[l];
        }
        std::int64_t total = 0;
        for (std::int32_t at = 0; at < cells.count; ++at) total += s.logs[node.totals[cells.cells[at]]];
        const double f_total = upper_unthresholded(node.n, total, shape_, s.logs);
        const double n = static_cast<double>(node.n);
        pair_error_ = literal_error(n, f_total, shape_) + 16.0 * unit * std::fabs(f_total) / n;
        const std::int32_t largest_child = std::max(1, node.n - smallest_child);
        doubt_limit_ = static_cast<std::int32_t>(least_count_of_size(largest_child));
        drop_each_ = doubt_limit_ > 1 ? (doubt_limit_ - 1) * std::log(static_cast<double>(largest_child)) * (1.0 + 1e-9)
                                      : 0.0;
        limit_ = run.best;
    }

    // The family of part `part` of `parts` (a power of two): the first
    // log2(parts) levels in branching order take the sides of its bits.
    // Both sides' counts and entries are zero before and after.
    void run(std::uint32_t part, std::uint32_t parts) {
        s_.left_tally.clear();
        s_.right_tally.clear();
        mask_ = 0;
        move(0, true, 1);
        const std::int32_t fixed = std::countr_zero(parts);
        for (std::int32_t b = 0; b < fixed; ++b) move(branch_[b], ((part >> b) & 1u) != 0, 1);
        const Side left = side(true), right = side(false);
        if (fixed == free_) leaf();
        else if (possible(fixed, left, right) && family_low(fixed, left, right) <= limit_) descend(fixed);
        for (std::int32_t b = fixed - 1; b >= 0; --b) move(branch_[b], ((part >> b) & 1u) != 0, -1);
        move(0, true, -1);
    }

private:
    // A side's tallies as the family bound reads them: size, S and the
    // cells whose count has reached doubt_limit_ (no threshold can drop them).
    struct Side {
        std::int64_t size, sum, settled;
    };

    Side side(bool left) const {
        const ChildTally &t = left ? s_.left_tally : s_.right_tally;
        return {t.size, t.sum, left ? settled_left_ : settled_right_};
    }

    // Adds (sign 1) or takes away (-1) level l's counts on one side; each
    // cell's table entry is kept beside its count, to be read once a change.
    void move(std::int32_t l, bool left, std::int32_t sign) {
        std::int32_t *counts = left ? s_.left.get() : s_.right.get();
        std::int64_t *entries = left ? s_.left_logs.get() : s_.right_logs.get();
        ChildTally &tally = left ? s_.left_tally : s_.right_tally;
        std::int64_t settled = 0;
        for (std::int32_t e = s_.cell_starts[l]; e < s_.cell_starts[l + 1]; ++e) {
            const LevelCell &c = s_.level_cells[static_cast<std::size_t>(e)];
            const std::int32_t from = counts[c.cell], to = from + sign * c.count;
            const std::int64_t entry = s_.logs[to];
            counts[c.cell] = to;
            tally.change(from, to, entry - entries[c.cell]);
            entries[c.cell] = entry;
            settled += static_cast<std::int64_t>(to >= doubt_limit_) - static_cast<std::int64_t>(from >= doubt_limit_);
        }
        tally.size += sign * size_[l];
        (left ? settled_left_ : settled_right_) += settled;
        if (left && l > 0) mask_ ^= std::uint32_t{1} << (l - 1);
    }

    // Both sides as they would be with level l added, read without a change.
    void probe(std::int32_t l, Side &left, Side &right) const {
        left = side(true);
        right = side(false);
        const std::int32_t *a = s_.left.get(), *b = s_.right.get();
        const std::int64_t *ea = s_.left_logs.get(), *eb = s_.right_logs.get();
        for (std::int32_t e = s_.cell_starts[l]; e < s_.cell_starts[l + 1]; ++e) {
            const LevelCell &c = s_.level_cells[static_cast<std::size_t>(e)];
            const std::int32_t x = a[c.cell], y = b[c.cell];
            left.sum += s_.logs[x + c.count] - ea[c.cell];
            right.sum += s_.logs[y + c.count] - eb[c.cell];
            left.settled += static_cast<std::int64_t>(x + c.count >= doubt_limit_) - static_cast<std::int64_t>(x >= doubt_limit_);
            right.settled += static_cast<std::int64_t>(y + c.count >= doubt_limit_) - static_cast<std::int64_t>(y >= doubt_limit_);
        }
        left.size += size_[l];
        right.size += size_[l];
    }

    // What a share threshold can still drop from a side's final child.
    double doubtful(const Side &t) const {
        return doubt_limit_ > 1 ? static_cast<double>(cells_.count - t.settled) * drop_each_ : 0.0;
    }

    // Whether both children can still reach the smallest size.
    bool possible(std::int32_t depth, const Side &left, const Side &right) const {
        const std::int64_t rest = rest_size_[depth];
        return left.size + rest >= smallest_ && right.size + rest >= smallest_;
    }

    // A lower bound on m(N, x) = (N + x) ln(N + x) - N ln N - x ln x, what
    // a level of x observations adds to the split variable's own F on a side
    // of N (at least 0).
    double mixing_low(std::int64_t size, std::int32_t x) const {
        if (size == 0) return 0.0;
        const std::int64_t joined = s_.logs[static_cast<std::int32_t>(size) + x],
                           alone = s_.logs[static_cast<std::int32_t>(size)], own = s_.logs[x];
        const double value = s_.logs.real(joined - alone - own);
        const double error = 4.0 * unit * s_.logs.real(joined + alone + own) + 1.5 * s_.logs.real(1);
        return std::max(0.0, value - 2.0 * error);
    }

    // The lower bound of the candidates whose levels before `depth` have the
    // sides given.
    double family_low(std::int32_t depth, const Side &left, const Side &right) const {
        const double a = lower_unthresholded(left.size, left.sum, shape_, s_.logs);
        const double b = lower_unthresholded(right.size, right.sum, shape_, s_.logs);
        double own = own_low_[depth];
        for (std::int32_t d = depth; d < free_; ++d) {
            const std::int32_t x = size_[branch_[d]];
            own += std::min(mixing_low(left.size, x), mixing_low(right.size, x));
        }
        const double n = static_cast<double>(node_.n);
        const double slack = 16.0 * unit * (std::fabs(a) + std::fabs(b) + std::fabs(own)) / n;
        return (a + b + own - doubtful(left) - doubtful(right)) / n - pair_error_ - slack;
    }

    // A complete candidate, level l having gone to one side last (its
    // tallies not yet moved): its interval, and its literal criterion when
    // it may be the best. Below the threshold's sizes the interval needs
    // only the sides' sizes and S, and the counts move only for a literal
    // score.
    void leaf(std::int32_t l, bool left, const Side &a, const Side &b) {
        const std::uint32_t mask = left ? mask_ ^ (std::uint32_t{1} << (l - 1)) : mask_;
        if (mask == every_ || !admissible(a.size, node_.n, smallest_)) return;
        if (doubt_limit_ > 1) {
            move(l, left, 1);
            leaf();
            move(l, left, -1);
            return;
        }
        ChildTally x, y;
        x.size = a.size;
        x.sum = a.sum;
        y.size = b.size;
        y.sum = b.sum;
        const Interval i = split_interval(child_interval(x, shape_, s_.logs), child_interval(y, shape_, s_.logs));
        limit_ = std::min(limit_, i.high);
        if (i.low > limit_) return;
        move(l, left, 1);
        score(static_cast<std::int32_t>(a.size));
        move(l, left, -1);
    }

    // The complete candidate of the current tallies.
    void leaf() {
        const std::int64_t size = s_.left_tally.size;
        if (mask_ == every_ || !admissible(size, node_.n, smallest_)) return;
        const Interval i = split_interval(child_interval(s_.left_tally, shape_, s_.logs),
                                          child_interval(s_.right_tally, shape_, s_.logs));
        limit_ = std::min(limit_, i.high);
        if (i.low <= limit_) score(static_cast<std::int32_t>(size));
    }

    void score(std::int32_t left_size) {
        const double c = literal_criterion(node_, cells_, s_.left.get(), left_size, s_);
        run_.offer(c, mask_, left_size);
        limit_ = std::min(limit_, c);
    }

    // Level branch_[depth] on either side, the side whose family bound is
    // lower first; a family is searched only while its bound allows. The
    // two families below one level are a unit of work.
    void descend(std::int32_t depth) {
        const std::int32_t l = branch_[depth];
        Side left, right;
        probe(l, left, right);
        const Side kept_left = side(true), kept_right = side(false);
        if (depth + 1 == free_) {
            leaf(l, true, left, kept_right);
            leaf(l, false, kept_left, right);
            return;
        }
        const bool left_possible = possible(depth + 1, left, kept_right);
        const bool right_possible = possible(depth + 1, kept_left, right);
        const double low_left = left_possible ? family_low(depth + 1, left, kept_right) : HUGE_VAL;
        const double low_right = right_possible ? family_low(depth + 1, kept_left, right) : HUGE_VAL;
        const bool left_first = low_left <= low_right;
        for (int turn = 0; turn < 2; ++turn) {
            const bool on_left = (turn == 0) == left_first;
            if ((on_left ? low_left : low_right) > limit_) continue;
            move(l, on_left, 1);
            descend(depth + 1);
            move(l, on_left, -1);
        }
    }

    const CodedNode &node_;
    const NodeCells &cells_;
    std::int32_t smallest_;
    SubsetScratch &s_;
    Running &run_;
    CountShape shape_;
    std::uint32_t every_, mask_ = 0;
    std::int32_t free_ = 0;
    std::int32_t branch_[largest_exhaustive_subset_levels] = {};
    std::int32_t size_[largest_exhaustive_subset_levels] = {};
    double own_low_[largest_exhaustive_subset_levels + 1] = {};
    std::int64_t rest_size_[largest_exhaustive_subset_levels + 1] = {};
    double pair_error_ = 0.0, drop_each_ = 0.0, limit_ = 0.0;
    std::int32_t doubt_limit_ = 1;
    std::int64_t settled_left_ = 0, settled_right_ = 0;
};

void exhaustive_search(const CodedNode &node, const NodeCells &cells, std::int32_t j, std::int32_t present,
                       std::int32_t smallest_child, std::uint32_t part, std::uint32_t parts, SubsetScratch &s,
                       Running &run) {
    gather_level_cells(node, j, present, s);
    s.logs.reach(node.n);
    FamilySearch search(node, cells, j, present, smallest_child, s, run);
    search.run(part, parts);
}

// ---------------------------------------------------------------- one variable

// The number of present levels of j at the node.
std::int32_t present_count(const CodedNode &node, std::int32_t j) {
    const std::int32_t *sizes = node.totals + static_cast<std::size_t>(j) * node.k;
    return static_cast<std::int32_t>(std::count_if(sizes, sizes + node.k, [](std::int32_t m) { return m > 0; }));
}

bool searched_exhaustively(std::int32_t present, SubsetMode mode) {
    return mode == SubsetMode::exhaustive && present <= largest_exhaustive_subset_levels;
}

// The 2^(L-1) - 1 candidates in a power of two of parts of at least
// steps_per_part each, so that the `searched` variables make about two work
// items per worker: each part counts the levels again and bounds its
// families on its own, so there are parts only when the variables are too
// few to keep the workers busy. One part on one worker.
std::uint32_t part_count(std::int32_t present, std::int32_t workers, std::int32_t searched) {
    if (workers <= 1) return 1;
    const std::uint32_t candidates = std::uint32_t{1} << (present - 1);
    const auto most = static_cast<std::uint32_t>(2 * workers / std::max(1, searched));
    std::uint32_t parts = 1;
    while (2 * parts <= most && candidates / (2 * parts) >= steps_per_part) parts *= 2;
    return parts;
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

void search_variable(const CodedNode &node, const NodeCells &cells, std::int32_t j, double g,
                     std::int32_t smallest_child, SubsetMode mode, SubsetScratch &s, SubsetSplit &best,
                     LevelSide *sides) {
    const std::int32_t present = find_levels(node, j, s);
    const bool exhaustive = searched_exhaustively(present, mode);
    Running run{g};
    if (present >= 2 && exhaustive) exhaustive_search(node, cells, j, present, smallest_child, 0, 1, s, run);
    else if (present >= 2) ordered_search(node, cells, j, present, smallest_child, s, run);
    conclude(node, j, present, exhaustive, run, s, best, sides);
}

// Part `part` of variable j's exhaustive search, which has more than one.
void search_part(const CodedNode &node, const NodeCells &cells, std::int32_t j, double g,
                 std::int32_t smallest_child, std::uint32_t part, std::uint32_t parts, SubsetScratch &s,
                 SubsetPart &out) {
    const std::int32_t present = find_levels(node, j, s);
    Running run{g};
    exhaustive_search(node, cells, j, present, smallest_child, part, parts, s, run);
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

std::int32_t SubsetScratch::levels_in_table(std::int32_t p, std::int32_t k) {
    const std::size_t cells = static_cast<std::size_t>(p) * static_cast<std::size_t>(k);
    const std::size_t fitting = largest_level_table / std::max<std::size_t>(cells, 1);
    return static_cast<std::int32_t>(std::min<std::size_t>(k, std::max<std::size_t>(largest_exhaustive_subset_levels, fitting)));
}

bool SubsetScratch::allocate(std::int32_t n, std::int32_t p, std::int32_t k) {
    const auto observations = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(p),
               categories = static_cast<std::size_t>(k);
    const std::size_t cells = columns * categories;
    const auto small = static_cast<std::int32_t>(least_count_of_size(std::max(n, 1)));
    // Zero between uses: every search leaves these as it found them.
    if (!(left.allocate_zeroed(cells) && right.allocate_zeroed(cells) && left_logs.allocate_zeroed(cells) &&
          right_logs.allocate_zeroed(cells) &&
          level_of.allocate(categories) &&
          levels.allocate(categories) && order.allocate(categories) && starts.allocate(categories + 1) &&
          tally.allocate_zeroed(categories) && carried.allocate(categories) && lows.allocate(categories) &&
          rows.allocate(observations) && sorted_codes.allocate(static_cast<std::size_t>(sorted_level_rows(k))) &&
          present.allocate(std::min(cells, observations * columns)) && present_ends.allocate(columns) &&
          level_cells.allocate(std::min<std::size_t>(observations, largest_exhaustive_subset_levels * categories) * columns) &&
          level_table.allocate(static_cast<std::size_t>(levels_in_table(p, k)) * cells) &&
          logs.allocate(n, p) && small_counts.allocate(2 * static_cast<std::size_t>(small))))
        return false;
    left_tally.small = small_counts.get();
    right_tally.small = small_counts.get() + small;
    left_tally.small_limit = right_tally.small_limit = small;
    return true;
}

double SubsetScratch::bytes(std::int32_t n, std::int32_t p, std::int32_t k) {
    const double rows = n, columns = p, categories = k, cells = columns * categories;
    return 24.0 * cells + 32.0 * categories + 4.0 * rows + 4.0 * sorted_level_rows(k) +
           4.0 * std::min(cells, rows * columns) + 4.0 * columns +
           8.0 * std::min(rows, largest_exhaustive_subset_levels * categories) * columns + 8.0 * (rows + 1.0) +
           4.0 * cells * levels_in_table(p, k) +
           8.0 * static_cast<double>(least_count_of_size(std::max(n, 1)));
}

bool SubsetScratch::allocate_ordering(std::int32_t n, std::int32_t k) {
    const auto categories = static_cast<std::size_t>(std::max(k, 1));
    return level_of.allocate(categories) && levels.allocate(categories) && order.allocate(categories) &&
           starts.allocate(categories + 1) && tally.allocate_zeroed(categories) && carried.allocate(categories) &&
           rows.allocate(static_cast<std::size_t>(std::max(n, 1))) &&
           sorted_codes.allocate(static_cast<std::size_t>(sorted_level_rows(std::max(k, 1))));
}

double SubsetScratch::ordering_bytes(std::int32_t n, std::int32_t k) {
    const double categories = std::max(k, 1);
    return 4.0 * (6.0 * categories + 1.0) + 4.0 * std::max(n, 1) + 4.0 * sorted_level_rows(std::max(k, 1));
}

bool SubsetMemory::allocate(std::int32_t n, std::int32_t p, std::int32_t k, std::int32_t workers) {
    k_ = k;
    workers_ = workers;
    if (!scratch_.allocate(static_cast<std::size_t>(workers)) || !best_.allocate(static_cast<std::size_t>(p)) || !sides_.allocate(static_cast<std::size_t>(p) * static_cast<std::size_t>(k)) ||
        !modes_.allocate(static_cast<std::size_t>(p)) || !tasks_.allocate(subset_task_room(p, workers)))
        return false;
    for (std::int32_t w = 0; w < workers; ++w)
        if (!scratch(w).allocate(n, p, k)) return false;
    return true;
}

void best_subset_of_variable(const CodedNode &node, std::int32_t j, double g, const SubsetOptions &options,
                             SubsetScratch &s, SubsetSplit &best, LevelSide *sides) {
    const NodeCells cells = list_cells(node, s);
    search_variable(node, cells, j, g, options.smallest_child, options.mode, s, best, sides);
}

void search_subset_variables(const CodedNode &node, double g, std::int32_t smallest_child,
                             const SubsetMode *modes, Workers workers, SubsetScratch *scratch,
                             SubsetTask *tasks, SubsetSplit *best, LevelSide *sides) {
    // Work items: one per variable searched whole, one per part of the others.
    const auto searched = static_cast<std::int32_t>(
        std::count_if(modes, modes + node.p, [](SubsetMode m) { return m != SubsetMode::skipped; }));
    std::size_t count = 0;
    for (std::int32_t j = 0; j < node.p; ++j) {
        if (modes[j] == SubsetMode::skipped) continue;
        const std::int32_t present = present_count(node, j);
        const std::uint32_t parts =
            present >= 2 && searched_exhaustively(present, modes[j]) ? part_count(present, workers.count, searched) : 1;
        for (std::uint32_t part = 0; part < parts; ++part) tasks[count++] = SubsetTask{j, part, parts, {}};
    }
    if (count == 0) return;
    // The node's cells, listed once in the first worker's scratch, which every worker reads.
    const NodeCells cells = list_cells(node, scratch[0]);
    const auto k = static_cast<std::size_t>(node.k);
    const bool finished = share_work(count, workers, [&](std::size_t i, std::int32_t w) {
        SubsetTask &task = tasks[i];
        if (task.parts > 1) {
            search_part(node, cells, task.j, g, smallest_child, task.part, task.parts, scratch[w], task.result);
            return;
        }
        search_variable(node, cells, task.j, g, smallest_child, modes[task.j], scratch[w], best[task.j],
                        sides + static_cast<std::size_t>(task.j) * k);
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
    const auto chosen = static_cast<std::int32_t>(first_strict_minimum(
        static_cast<std::size_t>(node.p), g, [&](std::size_t j) { return memory.best(static_cast<std::int32_t>(j)).criterion; }));
    best = SubsetSplit{};
    best.criterion = g;
    std::fill(sides, sides + node.k, LevelSide::absent);
    if (chosen < 0) return;
    best = memory.best(chosen);
    std::copy(memory.sides(chosen), memory.sides(chosen) + node.k, sides);
}

double coded_node_criterion(const CodedNode &node, ShareLadder &shares) {
    shares.build(node.n);
    const double sum = entropy_sum(node.p, [&](std::int32_t v, double &terms) {
        const std::int32_t *counts = node.totals + static_cast<std::size_t>(v) * static_cast<std::size_t>(node.k);
        for (std::int32_t c = 0; c < node.k; ++c)
            if (counts[c] != 0) add_entropy_term(terms, shares.share(counts[c]));
    });
    return categorical_child_criterion(node.n, sum, node.n);
}

Status subset_split(const NodeData &data, std::int32_t k, const SubsetOptions &options, SubsetSplit &best,
                          LevelSide *sides) {
    const std::int32_t workers = std::max(1, options.threads);
    ScratchBlock<std::int32_t> codes, totals;
    SubsetMemory memory;
    if (!codes.allocate(static_cast<std::size_t>(data.n) * static_cast<std::size_t>(data.p)) ||
        !totals.allocate(static_cast<std::size_t>(data.p) * static_cast<std::size_t>(k)) ||
        !memory.allocate(data.n, data.p, k, workers))
        return Status::out_of_memory;
    CodedNode node{data.n, data.p, k, codes.get(), totals.get()};
    if (!node.read(data)) return Status::invalid_input;
    const double g = coded_node_criterion(node, memory.scratch(0).left_shares);
    best_subset_split(node, g, options, memory, best, sides);
    return Status::ok;
}

}  // namespace vorn
