#include "tree/presorted_orders.hpp"

#include <cstring>

#include "criterion/shares.hpp"
#include "foundation/page_touch.hpp"
#include "foundation/scratch_array.hpp"
#include "foundation/worker_threads.hpp"

namespace vorn::tree {

namespace {

std::size_t at(std::int32_t j, std::int32_t n) {
    return static_cast<std::size_t>(j) * static_cast<std::size_t>(n);
}

// Stable partition of items[0..m-1] by the side of the observation each
// names: the left ones first, both sides in their order.
void partition_items(std::uint32_t *items, std::int32_t m, const std::uint8_t *goes_left,
                     std::uint32_t *spare) {
    std::int32_t kept = 0, moved = 0;
    for (std::int32_t i = 0; i < m; ++i) {
        const std::uint32_t item = items[i];
        if (goes_left[item]) items[kept++] = item;
        else spare[moved++] = item;
    }
    std::memcpy(items + kept, spare, static_cast<std::size_t>(moved) * sizeof(std::uint32_t));
}

}  // namespace

bool presort(const double *data, TreeMemory &memory) {
    const std::int32_t n = memory.n;
    // A sort passes over its column some eight times.
    // As few workers as sort the p columns in as few rounds as the granted
    // ones would: each takes its own sort's scratch.
    Workers team =
        memory.team.for_work(8.0 * static_cast<double>(n) * memory.p).at_most(memory.presort_workers(memory.workers));
    const std::int32_t rounds = (memory.p + team.count - 1) / team.count;
    team = team.at_most((memory.p + rounds - 1) / rounds);
    const std::int32_t workers = team.count;
    ScratchArray<ColumnSorter> sorts;
    if (!sorts.allocate(static_cast<std::size_t>(workers))) return false;
    PageTouch touch;
    for (std::int32_t w = 0; w < workers; ++w) {
        if (!sorts[w].allocate(n)) return false;
        sorts[w].touch_later(touch);
    }
    if (!touch.touch(team)) return false;
    for (std::int32_t i = 0; i < n; ++i) memory.rows[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
    return share_work(static_cast<std::size_t>(memory.p), team, [&](std::size_t j, std::int32_t w) {
        const auto v = static_cast<std::int32_t>(j);
        sorts[w].sort(data + at(v, n), n, memory.sorted_rows.get() + at(v, n), memory.columns.get() + at(v, n));
    });
}

NodeData gather_node(const double *data, TreeMemory &memory, NodeRange node, Workers workers) {
    const std::int32_t m = node.size(), n = memory.n;
    const std::uint32_t *rows = memory.rows.get() + node.begin;
    for (std::int32_t r = 0; r < m; ++r) memory.local_of[rows[r]] = static_cast<std::uint32_t>(r);
    // The root holds every observation in the data's order: its values are
    // the data matrix itself.
    if (m == n) return NodeData{data, n, memory.p};
    double *columns = memory.columns.get() + at(node.begin, memory.p);
    share_work(static_cast<std::size_t>(memory.p), workers, [&](std::size_t v, std::int32_t) {
        const double *from = data + at(static_cast<std::int32_t>(v), n);
        double *to = columns + at(static_cast<std::int32_t>(v), m);
        for (std::int32_t r = 0; r < m; ++r) to[r] = from[rows[r]];
    });
    return NodeData{columns, m, memory.p};
}

// Every read after the presorted observation lands in a scattered place:
// each observation's position in the node is fetched ahead, and its value
// once that position is in hand.
//
// The root, searched before any node is gathered, holds every observation
// at its own number, and memory.columns still holds each variable's sorted
// values as the presort left them: both are copied as they lie.
void PresortedOrders::ascending(std::int32_t j, std::int32_t, std::uint32_t *order, double *sorted) {
    constexpr std::int32_t ahead = 16;
    const std::uint32_t *observations = memory_.sorted_rows.get() + at(j, memory_.n) + node_.begin;
    const std::uint32_t *local_of = memory_.local_of.get();
    const double *column = values_.column(j);
    const std::int32_t m = node_.size();
    if (m == memory_.n) {
        std::memcpy(order, observations, static_cast<std::size_t>(m) * sizeof(std::uint32_t));
        std::memcpy(sorted, memory_.columns.get() + at(j, m), static_cast<std::size_t>(m) * sizeof(double));
        return;
    }
    for (std::int32_t r = 0; r < m; ++r) {
#if defined(__GNUC__)
        if (r + 2 * ahead < m) __builtin_prefetch(local_of + observations[r + 2 * ahead]);
        if (r + ahead < m) __builtin_prefetch(column + local_of[observations[r + ahead]]);
#endif
        const std::uint32_t local = local_of[observations[r]];
        order[r] = local;
        sorted[r] = column[local];
    }
}

namespace {

// Partitions every table stably by memory.goes_left, marked for the node.
void partition_marked(TreeMemory &memory, NodeRange node, std::int32_t first_worker, Workers workers) {
    const std::int32_t m = node.size(), n = memory.n;
    // Item p stands for the data-order rows, items 0..p-1 for the variables.
    share_work(static_cast<std::size_t>(memory.p) + 1, workers, [&](std::size_t item, std::int32_t w) {
        std::uint32_t *items = item == static_cast<std::size_t>(memory.p)
                                   ? memory.rows.get() + node.begin
                                   : memory.sorted_rows.get() + at(static_cast<std::int32_t>(item), n) + node.begin;
        partition_items(items, m, memory.goes_left.get(), memory.spare_of(first_worker + w));
    });
}

}  // namespace

void partition_node(TreeMemory &memory, NodeRange node, std::int32_t j, std::int32_t left,
                    std::int32_t first_worker, Workers workers) {
    const std::uint32_t *split_order = memory.sorted_rows.get() + at(j, memory.n) + node.begin;
    for (std::int32_t r = 0; r < node.size(); ++r) memory.goes_left[split_order[r]] = r < left;
    partition_marked(memory, node, first_worker, workers);
}

void partition_node_by_levels(const double *data, TreeMemory &memory, NodeRange node, std::int32_t j,
                              const LevelSide *sides, std::int32_t first_worker, Workers workers) {
    const double *column = data + at(j, memory.n);
    const std::uint32_t *rows = memory.rows.get() + node.begin;
    for (std::int32_t r = 0; r < node.size(); ++r)
        memory.goes_left[rows[r]] = sides[code_cell(column[rows[r]])] == LevelSide::left;
    partition_marked(memory, node, first_worker, workers);
}

std::int32_t partition_node_routed(const double *data, TreeMemory &memory, NodeRange node, std::int32_t j,
                                   const NodeAnswer &answer, const SurrogateList &list,
                                   const std::int32_t *categories, std::int32_t first_worker, Workers workers) {
    const std::int32_t n = memory.n;
    const double *column = data + at(j, n);
    const std::uint32_t *rows = memory.rows.get() + node.begin;
    const CutRule rule{answer.cutpoint, answer.inclusive};
    const CodeRange codes(answer.subset ? categories[j] : 1);
    std::int32_t left = 0;
    for (std::int32_t r = 0; r < node.size(); ++r) {
        const std::uint32_t row = rows[r];
        const double value = column[row];
        RowSide side = RowSide::none;
        if (!is_missing(value))
            side = !answer.subset ? (rule.low(value) ? RowSide::left : RowSide::right)
                   : codes.contains(value) && answer.sides[code_cell(value)] == LevelSide::left ? RowSide::left
                                                                                             : RowSide::right;
        for (std::int32_t s = 0; s < list.count && side == RowSide::none; ++s) {
            const Surrogate &surrogate = list.items[s];
            side = surrogate_side(surrogate, list.sides_of(s), categories[surrogate.variable],
                                  data[row + at(surrogate.variable, n)]);
        }
        if (side == RowSide::none) side = list.blind();
        memory.goes_left[row] = side == RowSide::left;
        left += side == RowSide::left;
    }
    partition_marked(memory, node, first_worker, workers);
    return left;
}

}  // namespace vorn::tree
