// The fast surrogate search: each other variable's candidates scored from
// running counts along its ascending order (a cut) or from its levels'
// counts (an unordered factor), in O(n) per variable once its order is
// known. Agreement counts are integers, so every count is the one the
// straightforward search (tests/cpp/straightforward_surrogates.hpp) finds
// by sending each row through each candidate's rule, and so is the choice;
// missing_values.hpp gives the semantics.
#ifndef VORN_SPLIT_SURROGATE_SEARCH_HPP
#define VORN_SPLIT_SURROGATE_SEARCH_HPP

#include <cstdint>
#include <memory>

#include "criterion/mixed_criterion.hpp"
#include "foundation/scratch_array.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/missing_values.hpp"
#include "split/surrogate_rules.hpp"
#include "split/variable_orders.hpp"

namespace vorn {

// One worker's room in a surrogate search: one variable's order over the
// node and its values (n each), and 2 categories level counts.
struct SurrogateWorkerRoom {
    std::uint32_t *order = nullptr;
    double *sorted = nullptr;
    std::int32_t *levels = nullptr;
};

// A surrogate search's room for one node, in memory the caller owns: the
// primary's side of each of the node's rows, per variable its best
// candidate, whether it is kept, its level sides (`categories` each) and a
// place in the ranking, and the workers' rooms (worker w's orders asked of
// VariableOrders as worker first_worker + w).
struct SurrogateRoom {
    RowSide *primary = nullptr;       // n
    Surrogate *candidates = nullptr;  // p
    bool *kept = nullptr;             // p
    LevelSide *sides = nullptr;       // p categories
    std::int32_t *order = nullptr;    // p
    std::int32_t categories = 1;
    const SurrogateWorkerRoom *workers = nullptr;
    std::int32_t worker_count = 0, first_worker = 0;
};

// A surrogate search's memory of its own for nodes of up to n rows of p
// variables, on up to `workers` workers.
class SurrogateMemory {
public:
    bool allocate(std::int32_t n, std::int32_t p, std::int32_t categories, std::int32_t workers);
    const SurrogateRoom &room() const { return room_; }

private:
    struct Worker {
        ScratchBlock<std::uint32_t> order;     // n
        ScratchBlock<double> sorted;           // n
        ScratchBlock<std::int32_t> levels;     // 2 k: each level's rows sent left and right
    };
    ScratchBlock<RowSide> primary_;            // n
    ScratchBlock<Surrogate> candidates_;       // p
    ScratchBlock<bool> kept_;                  // p
    ScratchBlock<LevelSide> sides_;            // p x categories
    ScratchBlock<std::int32_t> order_;         // p
    ScratchArray<Worker> own_;
    ScratchBlock<SurrogateWorkerRoom> rooms_;  // workers
    SurrogateRoom room_;
};

// The surrogates of `primary` over the node into `list` (at most
// list.capacity, its categories at most the room's), each variable's order
// from `orders` on `workers` (at most the room's); the list is the same for
// every number. With a capacity of 0 only the primary's counts by side are
// found. False, unfinished, when the call was stopped.
bool fast_surrogates(const NodeData &data, const MixedVariables &vars, const PrimarySplit &primary,
                     VariableOrders &orders, const SurrogateRoom &room, Workers workers, SurrogateList &list);

// The rule of an answer's cut as a primary split: the largest of the left
// child's observed values of its variable, found from its ascending order.
double last_left_value(const NodeData &data, std::int32_t j, std::int32_t left, VariableOrders &orders,
                       std::uint32_t *order, double *sorted);

}  // namespace vorn

#endif
