/*
 * Finds one variable's surrogate by building a two-column node and running fast_surrogates on it
 * with one worker and a list of capacity one. The second function takes the kept candidates
 * together, spreads them into tables indexed by variable, has rank_surrogates order them, and maps
 * the ranked variables back to input positions. Neither keeps state between calls, so candidates
 * need their real variable numbers filled in before they are ranked.
 */
#include "split/piece_surrogates.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "split/surrogate_rules.hpp"
#include "split/surrogate_search.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

Status piece_surrogate(const double *values, const RowSide *sides, std::int32_t count, VariableKind kind,
                       std::int32_t categories, bool &kept, Surrogate &candidate, LevelSide *level_sides) {
    kept = false;
    candidate = Surrogate{};
    // Column 0: the primary's side as a cut's rule (1 left, 2 right, NaN
    // where it cannot place the row); column 1: the variable.
    const auto n = static_cast<std::size_t>(count);
    std::vector<double> columns(2 * n);
    constexpr double missing = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < n; ++i) {
        columns[i] = sides[i] == RowSide::left ? 1.0 : sides[i] == RowSide::right ? 2.0 : missing;
        columns[n + i] = values[i];
    }
    const NodeData node{columns.data(), count, 2};
    const bool factor = kind == VariableKind::unordered;
    const std::int32_t k = factor ? std::max(categories, 1) : 1;
    const VariableKind kinds[2] = {VariableKind::continuous, kind};
    const std::int32_t variable_categories[2] = {1, k};
    const double weights[2] = {1.0, 1.0};
    const MixedVariables vars{2, kinds, variable_categories, weights};
    PrimarySplit primary;
    primary.variable = 0;
    // Cutting column 0 at 1.0 reproduces the given sides: 1.0 falls left, 2.0 right, and NaN stays
    // unplaced.
    primary.last_left = 1.0;
    SortedOrders orders(node);
    SurrogateMemory memory;
    std::vector<LevelSide> found_sides(static_cast<std::size_t>(k), LevelSide::absent);
    Surrogate found;
    SurrogateList list;
    list.capacity = 1;
    list.categories = k;
    list.items = &found;
    list.sides = found_sides.data();
    if (!orders.allocate(1) || !memory.allocate(count, 2, k, 1)) return Status::out_of_memory;
    if (!fast_surrogates(node, vars, primary, orders, memory.room(), Workers(1), list)) return Status::internal_error;
    if (list.count == 1) {
        kept = true;
        candidate = found;
        // The search knows the variable as column 1 of this small node, a number without meaning
        // outside it.
        candidate.variable = 0;
    }
    // Copied whether or not a candidate was kept, so level_sides is written for every factor that
    // gets this far.
    if (factor) std::copy(found_sides.begin(), found_sides.end(), level_sides);
    return Status::ok;
}

std::int32_t rank_piece_surrogates(const Surrogate *candidates, std::int32_t count, std::int32_t capacity,
                                   std::int32_t *order) {
    if (count < 1 || capacity < 1) return 0;
    std::int32_t p = 0;
    for (std::int32_t c = 0; c < count; ++c) {
        // A negative variable would index before the tables, so it refuses the whole call, as a
        // repeated variable does below.
        if (candidates[c].variable < 0) return 0;
        p = std::max(p, candidates[c].variable + 1);
    }
    // With candidates for variables 4 and 1, p is 5 and position becomes -1, 1, -1, -1, 0; should
    // variable 1 rank first, order receives 1, 0.
    const auto columns = static_cast<std::size_t>(p);
    std::vector<Surrogate> by_variable(columns);
    std::vector<std::int32_t> position(columns, -1), ranked(columns);
    // A plain bool array, since a vector of bool packs its bits and cannot supply the pointer
    // rank_surrogates takes.
    const std::unique_ptr<bool[]> kept(new bool[columns]());
    for (std::int32_t c = 0; c < count; ++c) {
        const auto v = static_cast<std::size_t>(candidates[c].variable);
        if (kept[v]) return 0;  // one candidate per variable
        by_variable[v] = candidates[c];
        by_variable[v].subset = false;  // only the ranks are read: no level sides are copied
        kept[v] = true;
        position[v] = c;
    }
    std::vector<Surrogate> items(static_cast<std::size_t>(std::min(count, capacity)));
    SurrogateList list;
    list.capacity = static_cast<std::int32_t>(items.size());
    list.items = items.data();
    rank_surrogates(by_variable.data(), kept.get(), p, nullptr, 0, ranked.data(), list);
    for (std::int32_t s = 0; s < list.count; ++s) order[s] = position[static_cast<std::size_t>(list.items[s].variable)];
    return list.count;
}

}  // namespace vorn
