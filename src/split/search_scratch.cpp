/*
 * Sizes, allocates and hands out the working memory of the node searches, with one class each for
 * continuous, categorical and mixed tables and for surrogates. In each class bytes() estimates the
 * need, split into a shared part and a part per worker, allocate() obtains it in one go, and the
 * remaining methods return pointers into it. Row arrays are entered at a first row and worker
 * arrays at a first worker, so several nodes can use one scratch as long as their rows and workers
 * do not overlap. The views rely on the dimensions stored by allocate(), which must have succeeded
 * first. A change to an allocation needs the same change in bytes().
 */
#include "split/search_scratch.hpp"

#include <algorithm>

#include "criterion/share_count.hpp"
#include "foundation/page_touch.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

namespace {

// Both factors are widened before multiplying, so 100000 by 50000 gives 5000000000 rather than
// overflowing 32 bits. Neither may be negative.
std::size_t cells_of(std::int32_t a, std::int32_t b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(b); }

}  // namespace

// ---------------------------------------------------------------- continuous

SearchBytes ContinuousScratch::bytes(std::int32_t n, std::int32_t p, std::int32_t) {
    SearchBytes b;
    // Computed in double, so large nodes cannot overflow the estimate. The second term is the row
    // index, 4 bytes a row.
    b.shared = 8.0 * static_cast<double>(shifted_cells(n, p)) + 4.0 * n;
    // The 24 bytes per variable cover the worker's three arrays of length p (table, centres,
    // terms), and the 16 per unit of row width its totals.
    b.each = 24.0 * p + 16.0 * row_width(p) + pass_memory_bytes(n, row_width(p));
    return b;
}

bool ContinuousScratch::allocate(std::int32_t n, std::int32_t p, std::int32_t workers, Workers touch) {
    n_ = n;
    p_ = p;
    const auto rows = static_cast<std::size_t>(n), room = cells_of(workers, p);
    const std::size_t totals = cells_of(workers, 2 * row_width(p));
    if (!cells_.allocate_paged(shifted_cells(n, p)) || !totals_.allocate(totals) || !index_.allocate(rows) ||
        !table_.allocate(room) || !centres_.allocate(room) || !terms_.allocate(room) ||
        !passes_.allocate(static_cast<std::size_t>(workers)))
        return false;
    PageTouch pages;
    for (std::int32_t w = 0; w < workers; ++w) {
        if (!passes_[static_cast<std::size_t>(w)].allocate(n, row_width(p))) return false;
        passes_[static_cast<std::size_t>(w)].touch_later(pages);
    }
    // Touching waits until every worker's pass memory exists, then runs over all of it on the
    // given workers; its result decides the whole allocation.
    return pages.touch(touch);
}

// The view covers m rows from first_row, which must stay within the n rows allocated, and its
// pointers are already offset, so rows and workers are counted from 0 inside it.
ContinuousWorkspace ContinuousScratch::workspace(std::int32_t m, std::int32_t first_row, std::int32_t first_worker,
                                                 Workers workers) {
    const std::int32_t width = row_width(p_);
    ContinuousWorkspace w;
    w.shifted = shifted_node_view(m, p_, cells_.get() + at(first_row, width),
                                  totals_.get() + at(first_worker, 2 * width), centres_.get() + at(first_worker, p_));
    w.table = table_.get() + at(first_worker, p_);
    w.index = index_.get() + first_row;
    w.passes = passes_.get() + first_worker;
    w.workers = workers;
    return w;
}

// Lends the order and sorted arrays of the worker's own pass memory instead of separate ones, so
// filling these buffers overwrites what a pass left there.
OrderBuffers ContinuousScratch::buffers(std::int32_t worker) {
    PassMemory &passes = passes_[static_cast<std::size_t>(worker)];
    return {passes.order.get(), passes.sorted.get()};
}

// ---------------------------------------------------------------- categorical

bool CategoricalScratch::counted(std::int32_t p, std::int32_t k, bool subsets) {
    // A subset search needs the counts whatever their size; otherwise the table must stay within
    // the limit. The product is formed in 64 bits because p times k can exceed 32. This choice
    // fixes which arrays exist, so bytes(), allocate() and buffers() have to agree on it.
    return k >= 1 && (subsets || static_cast<std::int64_t>(p) * k <= largest_count_table);
}

SearchBytes CategoricalScratch::bytes(std::int32_t n, std::int32_t p, std::int32_t k, bool subsets,
                                       std::int32_t workers) {
    const double rows = n, cells = static_cast<double>(p) * k;
    SearchBytes b;
    if (!counted(p, k, subsets)) {
        b.shared = 4.0 * rows;
        // Terms, one category table, and an order with its sorted values at 4 + 8 bytes a row. For
        // n = 1000, p = 10, k = 3 that is 80 + 24 + 12000 = 12104 bytes.
        b.each = 8.0 * p + (k >= 1 ? 8.0 * k : 0.0) + 12.0 * rows;
        return b;
    }
    b.shared = 4.0 * rows * p + 4.0 * rows;
    // The node's tables; a worker's counts, its filter of many cuts (made at
    // its first use) and its table of run counts.
    b.each = 4.0 * cells + 28.0 * p + 8.0 * k + 8.0 * cells + 16.0 * (rows + 1.0) + 20.0 * rows +
             4.0 * static_cast<double>(run_count_capacity(n, p)) + 8.0 * (rows + 1.0) +
             8.0 * static_cast<double>(least_count_of_size(std::max(n, 1)));
    if (subsets) {
        // One byte per variable each for modes_ and skipped_, which all workers share. The task
        // room below depends on the number of workers, so the estimate holds only for the count it
        // was asked with.
        b.shared += 2.0 * p;
        b.each += static_cast<double>(p) * sizeof(SubsetSplit) + cells + 4.0 * p +
                  static_cast<double>(subset_task_room(p, workers) * sizeof(SubsetTask)) +
                  SubsetScratch::bytes(n, p, k);
    }
    return b;
}

// A null modes means no subset search, and the arrays only that search uses are then left
// unallocated.
bool CategoricalScratch::allocate(std::int32_t n, std::int32_t p, std::int32_t k, const SubsetMode *modes,
                                  std::int32_t workers) {
    n_ = n;
    p_ = p;
    k_ = k;
    const auto count = static_cast<std::size_t>(workers), room = cells_of(workers, p);
    // Without counts there are no codes, totals or count scratch, so only this branch allocates
    // order_ and sorted_, and buffers() reads them from there.
    if (!counted(p, k, modes != nullptr))
        return index_.allocate(static_cast<std::size_t>(n)) && terms_.allocate(room) &&
               (k < 1 || cells_.allocate(cells_of(workers, k))) && order_.allocate(cells_of(workers, n)) &&
               sorted_.allocate(cells_of(workers, n));
    if (!codes_.allocate(cells_of(n, p)) || !index_.allocate(static_cast<std::size_t>(n)) ||
        !totals_.allocate(room * static_cast<std::size_t>(k)) || !lefts_.allocate(room) || !best_.allocate(room) ||
        !thresholds_.allocate(room) || !terms_.allocate(room) || !cells_.allocate(cells_of(workers, k)) ||
        !counts_.allocate(count))
        return false;
    for (std::size_t w = 0; w < count; ++w)
        if (!counts_[w].allocate(n, p, k)) return false;
    if (modes == nullptr) return true;
    task_room_ = subset_task_room(p, workers);
    if (!skipped_.allocate(static_cast<std::size_t>(p)) || !modes_.allocate(static_cast<std::size_t>(p)) ||
        !subset_best_.allocate(room) || !sides_.allocate(room * static_cast<std::size_t>(k)) ||
        !tasks_.allocate(count * task_room_) || !subset_scratch_.allocate(count) || !slot_of_.allocate(room))
        return false;
    for (std::int32_t v = 0; v < p; ++v) {
        modes_[v] = modes[v];
        // The two senses are opposite: a variable with any subset mode other than skipped is
        // marked to be passed over in the workspace, and one the subset modes leave out is not.
        skipped_[v] = modes[v] != SubsetMode::skipped;
    }
    for (std::size_t w = 0; w < count; ++w)
        if (!subset_scratch_[w].allocate(n, p, k)) return false;
    return true;
}

CategoricalWorkspace CategoricalScratch::workspace(std::int32_t m, std::int32_t first_row, std::int32_t first_worker,
                                                   Workers workers) {
    CategoricalWorkspace w;
    // Each row holds p codes, so with p = 6 a node starting at row 100 begins at code 600. Totals
    // are per worker instead, p times k entries for each.
    w.node = CodedNode{m, p_, k_, codes_.get() + cells_of(first_row, p_),
                       totals_.get() + at(first_worker, p_) * static_cast<std::size_t>(k_)};
    w.workers = counts_.get() + first_worker;
    w.team = workers;
    w.best = best_.get() + at(first_worker, p_);
    w.thresholds = thresholds_.get() + at(first_worker, p_);
    w.lefts = lefts_.get() + at(first_worker, p_);
    // Not offset, because the flags belong to the variables and are the same for every node and
    // worker.
    w.skipped = skipped_.get();
    return w;
}

OrderBuffers CategoricalScratch::buffers(std::int32_t worker) {
    if (!counted()) return {order_.get() + at(worker, n_), sorted_.get() + at(worker, n_)};
    CountScratch &counts = counts_[static_cast<std::size_t>(worker)];
    return {counts.order.get(), counts.sorted.get()};
}

// Codes and totals are the same arrays workspace() gives for this first row and worker, not
// copies. The slots and scratch exist only after an allocation with modes.
TableLevelOrdering::Memory CategoricalScratch::ordering(std::int32_t first_row, std::int32_t worker) {
    TableLevelOrdering::Memory m;
    m.codes = codes_.get() + cells_of(first_row, p_);
    m.totals = totals_.get() + at(worker, p_) * static_cast<std::size_t>(k_);
    m.slot_of = slot_of_.get() + at(worker, p_);
    m.scratch = subset_scratch_.get() + worker;
    return m;
}

// ---------------------------------------------------------------- mixed

SearchBytes MixedScratch::bytes(std::int32_t n, const TableShape &shape, std::int32_t) {
    MixedWorkerShape worker;
    worker.n = n;
    worker.lanes = shape.lanes;
    worker.slots = shape.slots;
    worker.cells = shape.cells;
    worker.largest_categories = shape.largest_categories;
    worker.missing = shape.missing;
    const double rows = n, columns = std::max(shape.p, 1), k = std::max(shape.largest_categories, 1);
    SearchBytes b;
    // Counts are floored at 1 above, matching the floors in allocate(), so an empty table still
    // gets a positive estimate.
    b.shared = 20.0 * columns + 16.0 * (rows + 1.0) + 8.0 * static_cast<double>(shifted_cells(n, shape.lanes)) +
               rows * (20.0 + 4.0 * shape.slots);
    b.each = 16.0 * std::max(shape.lanes, 1) + 12.0 * std::max(shape.cells, 1) + 4.0 * shape.slots +
             16.0 * MixedSearchMemory::largest_batch * columns + k +
             columns * static_cast<double>(sizeof(MixedCandidates)) + MixedWorker::bytes(worker);
    if (shape.ordering) {
        // With missing values a missing code is one more category.
        const double cells = shape.missing ? k + 1.0 : k;
        // Ordering codes take 4 bytes per slot and row, and totals 4 per slot and category. With 3
        // slots, 1000 rows and 5 categories plus missing, that is 12000 shared and 72 per worker.
        b.shared += 4.0 * shape.slots * rows;
        b.each += 4.0 * shape.slots * cells + 4.0 * columns +
                  SubsetScratch::ordering_bytes(n, static_cast<std::int32_t>(cells));
    }
    if (shape.missing) {
        b.shared += rows * observed_bytes(shape.lanes) + 12.0 * rows;
        b.each += 8.0 * MixedSearchMemory::largest_batch * columns;
    }
    return b;
}

bool MixedScratch::allocate(std::int32_t n, const MixedVariables &vars, std::int32_t workers, bool missing) {
    n_ = n;
    p_ = vars.p;
    missing_ = missing;
    const auto count = static_cast<std::size_t>(workers), rows = static_cast<std::size_t>(std::max(n, 1));
    // The plan comes first because the rows, the nodes and the worker shape are all laid out from
    // it.
    if (!plan_.allocate(vars) || !tables_.allocate(n, 1, true) || !rows_.allocate(n, plan_) ||
        !nodes_.allocate(count) || !workers_.allocate(count))
        return false;
    tables_.reach(n);
    const MixedWorkerShape shape = mixed_worker_shape(n, vars, plan_, missing);
    for (std::size_t w = 0; w < count; ++w)
        if (!nodes_[w].allocate(vars, plan_) || !workers_[w].allocate(shape)) return false;
    observed_row_bytes_ = observed_bytes(plan_.lanes());
    if (missing && (!observed_lanes_.allocate(std::max<std::size_t>(rows * static_cast<std::size_t>(observed_row_bytes_), 1)) ||
                    !observed_.allocate(rows) || !observed_rows_.allocate(rows) ||
                    !term_counts_.allocate(count * counts_room())))
        return false;
    if (!TableLevelOrdering::needed(vars)) return true;
    slots_ = plan_.slots();
    // Must agree with the extra category counted in bytes(): 5 categories with missing values give
    // 6, and every totals offset in ordering() uses this stride.
    k_ = std::max(vars.largest_categories(), 1) + (missing ? 1 : 0);
    if (!ordering_codes_.allocate(std::max<std::size_t>(cells_of(n, slots_), 1)) ||
        !ordering_totals_.allocate(count * cells_of(slots_, k_)) || !slot_of_.allocate(cells_of(workers, p_)) ||
        !ordering_scratch_.allocate(count))
        return false;
    for (std::size_t w = 0; w < count; ++w)
        if (!ordering_scratch_[w].allocate_ordering(n, k_)) return false;
    return true;
}

// The plan, tables and rows are passed whole with first_row beside them, whereas the missing-value
// arrays are already advanced to that row. Without missing values the view is replaced by null.
MixedSearchMemory MixedScratch::memory(std::int32_t first_row, std::int32_t first_worker, std::int32_t workers) {
    MixedMissingView view;
    if (missing_)
        view = {observed_lanes_.get() + cells_of(first_row, observed_row_bytes_), term_counts(first_worker),
                observed_.get() + first_row, observed_rows_.get() + first_row};
    return MixedSearchMemory(plan_, tables_, rows_, static_cast<std::size_t>(first_row),
                             nodes_[static_cast<std::size_t>(first_worker)], workers_.get() + first_worker, workers,
                             missing_ ? &view : nullptr);
}

OrderBuffers MixedScratch::buffers(std::int32_t worker) {
    ChildPassMemory &passes = workers_[static_cast<std::size_t>(worker)].passes;
    return {passes.order.get(), passes.sorted.get()};
}

// Valid only when the variables needed an ordering, since slots_, k_ and these arrays are set up
// only then. With 3 slots and 6 categories, worker 2 starts its totals at entry 36.
TableLevelOrdering::Memory MixedScratch::ordering(std::int32_t first_row, std::int32_t worker) {
    TableLevelOrdering::Memory m;
    m.codes = ordering_codes_.get() + cells_of(first_row, slots_);
    m.totals = ordering_totals_.get() + static_cast<std::size_t>(worker) * cells_of(slots_, k_);
    m.slot_of = slot_of_.get() + cells_of(worker, p_);
    m.scratch = ordering_scratch_.get() + worker;
    return m;
}

// ---------------------------------------------------------------- surrogates

SearchBytes SurrogateScratch::bytes(std::int32_t n, std::int32_t p, std::int32_t categories) {
    const double columns = std::max(p, 1), k = std::max(categories, 1);
    SearchBytes b;
    b.shared = std::max(n, 1);
    // Per variable: the candidate, a kept flag, k level sides and a 4-byte order entry; then 2k
    // level entries of 4 bytes. For p = 10 and k = 3 that is 80 + 24 bytes beyond the structs.
    b.each = columns * (static_cast<double>(sizeof(Surrogate)) + 1.0 + k + 4.0) + 8.0 * k +
             static_cast<double>(sizeof(SurrogateWorkerRoom));
    return b;
}

bool SurrogateScratch::allocate(std::int32_t n, std::int32_t p, std::int32_t categories, std::int32_t workers) {
    // The floored sizes are stored because room() must step with the same strides the blocks are
    // allocated with.
    p_ = std::max(p, 1);
    k_ = std::max(categories, 1);
    const auto count = static_cast<std::size_t>(std::max(workers, 1));
    if (!primary_.allocate(static_cast<std::size_t>(std::max(n, 1))) || !candidates_.allocate(count * p_) ||
        !kept_.allocate(count * p_) || !sides_.allocate(count * cells_of(p_, k_)) || !order_.allocate(count * p_) ||
        !levels_.allocate(count * 2 * static_cast<std::size_t>(k_)) || !rooms_.allocate(count))
        return false;
    // Gives each worker its own run of 2k level entries, so with k = 3 worker 2 starts at entry
    // 12. The first two pointers stay null here.
    for (std::size_t w = 0; w < count; ++w) rooms_[w] = {nullptr, nullptr, levels_.get() + w * 2 * static_cast<std::size_t>(k_)};
    return true;
}

// Worker 0 of the room is the scratch's worker first_worker: the pointers include that offset
// already, and the number is only passed along.
SurrogateRoom SurrogateScratch::room(std::int32_t first_row, std::int32_t first_worker, std::int32_t workers) {
    SurrogateRoom room;
    room.primary = primary_.get() + first_row;
    room.candidates = candidates_.get() + at(first_worker, p_);
    room.kept = kept_.get() + at(first_worker, p_);
    room.sides = sides_.get() + at(first_worker, p_) * static_cast<std::size_t>(k_);
    room.order = order_.get() + at(first_worker, p_);
    room.categories = k_;
    room.workers = rooms_.get() + first_worker;
    room.worker_count = workers;
    room.first_worker = first_worker;
    return room;
}

}  // namespace vorn
