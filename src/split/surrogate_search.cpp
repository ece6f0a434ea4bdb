/*
 * Finds the surrogates of a primary split with counting passes per variable instead of a pass per
 * candidate. fast_surrogates records the primary's side of each row in the room, then shares the
 * variables among workers; within the room, each task writes only its variable's entries and its
 * worker's buffers. Ordered variables go through best_cut and unordered ones through level_rule,
 * and the ranking starts only when all have finished. SurrogateMemory can supply the room, and
 * last_left_value finds the threshold that a cut needs as a PrimarySplit.
 */
#include "split/surrogate_search.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include "criterion/shares.hpp"
#include "foundation/worker_threads.hpp"
#include "split/mixed_cut_filter.hpp"

namespace vorn {

namespace {

// Variable v's best cut along its ascending values over A_v: at the boundary
// below each row of A_v, `low` rows lie below and `low_left` of them go left
// under the primary; the low side agrees on low_left + (right - low +
// low_left) rows sent left, on the rest sent right.
bool best_cut(const NodeData &data, std::int32_t v, const RowSide *primary, VariableOrders &orders,
              std::uint32_t *order, double *sorted, std::int32_t worker, Surrogate &out) {
    // The order covers all n rows, so both loops below must skip the same ones: those without a
    // primary side and those missing on v. The first loop finds the totals that the second needs
    // to score a cut.
    orders.ascending(v, worker, order, sorted);
    std::int32_t count = 0, left = 0;
    for (std::int32_t r = 0; r < data.n; ++r) {
        const RowSide side = primary[order[r]];
        if (side == RowSide::none || is_missing(sorted[r])) continue;
        ++count;
        left += side == RowSide::left;
    }
    const std::int32_t right = count - left;
    BestSurrogateCut best;
    std::int32_t low = 0, low_left = 0;
    double below = 0.0;
    for (std::int32_t r = 0; r < data.n; ++r) {
        const RowSide side = primary[order[r]];
        if (side == RowSide::none || is_missing(sorted[r])) continue;
        // The cut is scored before the current row is counted, so low, low_left and below describe
        // only the rows beneath it. Testing low > 0 keeps the initial 0.0 in below from being
        // taken for a value.
        if (low > 0 && surrogate_cut_admissible(low, count, below, sorted[r])) {
            const std::int32_t low_right = low - low_left;
            // With primary sides L, L, R, L, R in ascending order, the cut at low = 2 has low_left
            // = 2 and low_right = 0: low side left agrees on 2 + (2 - 0) = 4 rows, low side right
            // on 0 + (3 - 2) = 1. The first direction wins ties.
            best.offer(low_left + (right - low_right), below, sorted[r], true);
            best.offer(low_right + (left - low_left), below, sorted[r], false);
        }
        ++low;
        low_left += side == RowSide::left;
        below = sorted[r];
    }
    out = best.best;
    return best.found;
}

// Variable v's level sides from its levels' counts.
bool level_rule(const NodeData &data, const MixedVariables &vars, std::int32_t v, const RowSide *primary,
                std::int32_t *counts, LevelSide *sides, RowSide blind, Surrogate &out) {
    const std::int32_t k = vars.categories[v];
    const CodeRange range(k);
    const double *column = data.column(v);
    // The buffer still holds the counts of the worker's previous variable, so the 2k cells used
    // here are cleared first.
    std::fill(counts, counts + 2 * static_cast<std::size_t>(k), 0);
    for (std::int32_t i = 0; i < data.n; ++i) {
        if (primary[i] == RowSide::none || !range.contains(column[i])) continue;
        // Level c keeps its left count at 2c and its right count at 2c + 1, so a row of level 3
        // sent right adds to cell 7.
        ++counts[2 * code_cell(column[i]) + (primary[i] == RowSide::right)];
    }
    std::int32_t agreeing = 0, to_left = 0, to_right = 0;
    for (std::int32_t c = 0; c < k; ++c) {
        const std::int32_t left = counts[2 * c], right = counts[2 * c + 1];
        sides[c] = LevelSide::absent;
        if (left + right == 0) continue;
        sides[c] = level_side(left, right, blind);
        const bool goes_left = sides[c] == LevelSide::left;
        // Levels with left and right counts (3, 1) and (0, 2) go left and right: 3 + 2 = 5 rows
        // agree, 4 go left and 2 go right. The side totals take whole levels, including the rows
        // that disagree.
        agreeing += goes_left ? left : right;
        (goes_left ? to_left : to_right) += left + right;
    }
    out.subset = true;
    // A subset has no cutpoint, so both fields hold NaN instead of a number that could pass for
    // one.
    out.threshold = out.rule.cutpoint = std::numeric_limits<double>::quiet_NaN();
    out.agreeing = agreeing;
    return to_left >= surrogate_smallest_side && to_right >= surrogate_smallest_side;
}

}  // namespace

bool SurrogateMemory::allocate(std::int32_t n, std::int32_t p, std::int32_t categories, std::int32_t workers) {
    const std::int32_t k = std::max(categories, 1), count = std::max(workers, 1);
    const auto rows = static_cast<std::size_t>(std::max(n, 1)), columns = static_cast<std::size_t>(std::max(p, 1));
    if (!primary_.allocate(rows) || !candidates_.allocate(columns) || !kept_.allocate(columns) ||
        !sides_.allocate(columns * static_cast<std::size_t>(k)) || !order_.allocate(columns))
        return false;
    if (!own_.allocate(static_cast<std::size_t>(count)) || !rooms_.allocate(static_cast<std::size_t>(count))) return false;
    for (std::int32_t w = 0; w < count; ++w) {
        Worker &own = own_[static_cast<std::size_t>(w)];
        if (!own.order.allocate(rows) || !own.sorted.allocate(rows) ||
            !own.levels.allocate(2 * static_cast<std::size_t>(k)))
            return false;
        rooms_[w] = {own.order.get(), own.sorted.get(), own.levels.get()};
    }
    // The room is set only once every block is held, so it must not be used after a false result.
    // Its pointers lead into this object's blocks and are valid only as long as those are.
    room_ = {primary_.get(), candidates_.get(), kept_.get(), sides_.get(), order_.get(), k, rooms_.get(), count, 0};
    return true;
}

bool fast_surrogates(const NodeData &data, const MixedVariables &vars, const PrimarySplit &primary,
                     VariableOrders &orders, const SurrogateRoom &room, Workers workers, SurrogateList &list) {
    list.count = 0;
    list.left = list.right = 0;
    // The ranking copies list.categories sides per subset from a stride of room.categories; a
    // larger list would read into the next variable's sides.
    if (list.categories > room.categories) return false;
    RowSide *sides_of_rows = room.primary;
    const double *split_column = data.column(primary.variable);
    for (std::int32_t i = 0; i < data.n; ++i) {
        sides_of_rows[i] = primary.side(split_column[i]);
        list.left += sides_of_rows[i] == RowSide::left;
        list.right += sides_of_rows[i] == RowSide::right;
    }
    if (list.capacity <= 0) return true;
    // The worker number indexes room.workers, hence the cap. The work is multiplied as a double
    // because n times p can exceed 32 bits, as 100000 rows of 50000 variables do.
    const Workers granted = workers.at_most(room.worker_count).for_work(static_cast<double>(data.n) * vars.p);
    const bool finished = share_work(static_cast<std::size_t>(vars.p), granted, [&](std::size_t item, std::int32_t w) {
        const auto v = static_cast<std::int32_t>(item);
        room.kept[v] = false;
        if (v == primary.variable) return;
        const SurrogateWorkerRoom &own = room.workers[w];
        const double *column = data.column(v);
        std::int32_t observed = 0, left = 0;
        for (std::int32_t i = 0; i < data.n; ++i) {
            if (sides_of_rows[i] == RowSide::none || is_missing(column[i])) continue;
            ++observed;
            left += sides_of_rows[i] == RowSide::left;
        }
        Surrogate &candidate = room.candidates[v];
        candidate = Surrogate{};
        LevelSide *sides = room.sides + static_cast<std::size_t>(v) * room.categories;
        std::fill(sides, sides + room.categories, LevelSide::absent);
        const bool found = vars.kinds[v] == VariableKind::unordered
                               ? level_rule(data, vars, v, sides_of_rows, own.levels, sides,
                                            blind_side(left, observed - left), candidate)
                               : best_cut(data, v, sides_of_rows, orders, own.order, own.sorted,
                                          room.first_worker + w, candidate);
        // Filled in after the search because best_cut replaces the whole candidate.
        candidate.variable = v;
        candidate.observed = observed;
        candidate.primary_left = left;
        room.kept[v] = found && beats_blind_rule(candidate.agreeing, left, observed - left);
    });
    // After a stop, some variables may have no kept entry written, so nothing is ranked: the list
    // stays empty but already has its left and right counts.
    if (!finished) return false;
    rank_surrogates(room.candidates, room.kept, vars.p, room.sides, room.categories, room.order, list);
    return true;
}

// `left` must be at least 1 and at most the number of observed values. For observed values 1, 2,
// 2, 5 and left = 3 the result is 2. The order is asked for as worker 0.
double last_left_value(const NodeData &data, std::int32_t j, std::int32_t left, VariableOrders &orders,
                       std::uint32_t *order, double *sorted) {
    orders.ascending(j, 0, order, sorted);
    without_missing(order, sorted, data.n);
    return sorted[left - 1];
}

}  // namespace vorn
