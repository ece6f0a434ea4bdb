/*
 * Splits one node that may hold missing values, then fills the list of surrogates for the split
 * taken. missing_split searches first, returns early when there is no split, and otherwise
 * recovers a cut's last left value, describes the split through primary_of and passes it to
 * fast_surrogates. A failure after the search turns the answer's split into a refusal.
 */
#include "split/missing_split.hpp"

#include <algorithm>
#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "split/surrogate_search.hpp"

namespace vorn {

namespace {

void clear(SurrogateList &list) {
    list.count = 0;
    list.left = list.right = 0;
}

}  // namespace

PrimarySplit primary_of(const MixedVariables &vars, const MixedAnswer &answer, const LevelSide *sides,
                        double last_left) {
    PrimarySplit primary;
    // Answers number variables from 1, a primary split from 0.
    primary.variable = answer.split.variable - 1;
    primary.subset = answer.subset;
    primary.last_left = last_left;
    primary.sides = sides;
    primary.categories = answer.subset ? vars.categories[primary.variable] : 0;
    return primary;
}

MixedAnswer missing_split(const NodeData &data, const MixedVariables &vars, const MixedSearchOptions &options,
                          const PrefixOrdering *ordering, LevelSide *sides, SurrogateList &list, SearchStats *stats) {
    // Done before the search so that the early return leaves an empty list.
    clear(list);
    MixedSearchOptions with_missing = options;
    with_missing.missing = true;
    MixedAnswer answer = mixed_split(data, vars, with_missing, ordering, sides, stats);
    if (answer.split.refused() || answer.split.left <= 0) return answer;
    const std::int32_t workers = options.workers.count;
    SurrogateMemory memory;
    SortedOrders orders(data);
    ScratchBlock<std::uint32_t> order;
    ScratchBlock<double> sorted;
    // A split already found is given up when memory runs out, not returned without its surrogates.
    if (!memory.allocate(data.n, vars.p, list.categories, workers) || !orders.allocate(workers) ||
        !order.allocate(static_cast<std::size_t>(data.n)) || !sorted.allocate(static_cast<std::size_t>(data.n))) {
        answer.split = refused_answer();
        return answer;
    }
    // Only a cut has a largest value on its left; a subset is described by its sides.
    const double last_left = answer.subset ? 0.0
                                           : last_left_value(data, answer.split.variable - 1, answer.split.left,
                                                             orders, order.get(), sorted.get());
    if (!fast_surrogates(data, vars, primary_of(vars, answer, sides, last_left), orders, memory.room(), options.workers,
                         list))
        answer.split = refused_answer(Status::cancelled);
    return answer;
}

}  // namespace vorn
