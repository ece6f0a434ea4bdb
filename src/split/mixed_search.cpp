// The fast mixed search: filter, then literal verification.
//
// Why the answer is the straightforward search's: every candidate's interval
// holds its literal criterion c, so U = min(g, every hi) is at least the
// minimum M* of g and all c. A candidate with c = M* has lo <= M* <= U and is
// kept; one left out has c >= lo > U >= M* and cannot tie it. The
// verification scores kept candidates while their lo does not exceed the
// smallest criterion found so far (which never falls below M*), so every
// candidate attaining M* is scored; the strict sweep over the scored ones in
// (variable, rank) order from g then picks the first attaining M*, as the
// straightforward search's strict comparisons do. Ties are common (identical
// columns, mirror images, symmetric levels), hence lo <= U and not lo < U.
// None of this depends on which worker filtered or scored which candidate:
// the shared ceiling only lets a worker drop candidates early, and every list
// is trimmed with the final U, which does not depend on the timing.
#include "split/mixed_search.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "criterion/observed_criterion.hpp"
#include "foundation/worker_threads.hpp"
#include "split/candidate_verification.hpp"
#include "split/cut_rule.hpp"
#include "split/mixed_cut_filter.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/mixed_subset_filter.hpp"
#include "split/mixed_verification.hpp"
#include "split/observed_orders.hpp"
#include "split/search_dispatch.hpp"
#include "split/shifted_node.hpp"

namespace vorn {

namespace {

// Candidates scored together in a variable's first batch; each later batch
// twice the one before, up to the largest.
constexpr std::size_t first_batch = 16;

// An atomic minimum. A failed exchange reloads `seen`, so the loop ends either when `u` is stored
// or when another worker has already stored a value no greater than `u`. The ceiling therefore
// never rises, whatever order the workers arrive in.
void lower_ceiling(std::atomic<double> &ceiling, double u) {
    double seen = ceiling.load();
    while (u < seen && !ceiling.compare_exchange_weak(seen, u)) {
    }
}

// Keeps the candidates with lo <= u; the list's lowest lo.
void trim(MixedCandidates &list, double u) {
    GrowingArray<MixedCandidate> &items = list.items;
    // Compaction in place: `kept` never passes `i`, so no item is overwritten before it is read,
    // and the survivors keep their order. With u = 0.5 and lows 0.4, 0.6, 0.5, the first and third
    // stay; the one equal to u must, as it may still tie the minimum.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size; ++i)
        if (items[i].lo <= u) items[kept++] = items[i];
    items.size = kept;
    // Starting from `u` is exact for a list with survivors, since each has lo <= u. An empty list
    // ends with `u` as its lowest, which verify_candidates never reads because it queues non-empty
    // lists alone.
    list.lowest = u;
    for (std::size_t i = 0; i < kept; ++i) list.lowest = std::min(list.lowest, items[i].lo);
}

// The prefix ordering of every unordered factor searched by prefixes, asked
// for on the calling thread (an ordering need not be safe to call from
// several). False when one is needed and none is given.
bool order_prefixes(const MixedNode &node, MixedSearchMemory &memory, const PrefixOrdering *ordering) {
    const MixedVariables &vars = *node.vars;
    for (std::int32_t j = 0; j < vars.p; ++j) {
        MixedCandidates &list = memory.list(j);
        // Cleared first, since the lists live in the memory and may still hold the order of an
        // earlier node. It stays null for factors searched exhaustively, where subset_sides does
        // not read it.
        list.order = nullptr;
        if (vars.kinds[j] != VariableKind::unordered) continue;
        list.levels = memory.levels_of(j);
        const std::int32_t present = present_levels(node, j, list.levels);
        // The same test, on the same count of present levels, is made again in subset_sides; the
        // two must agree, or a rank would be read as a prefix length on one side and as a subset
        // number on the other.
        if (exhaustive_subsets(present, vars.prefixes_only(j))) continue;
        if (ordering == nullptr) return false;
        list.order = memory.order_of(j);
        // The order holds zero-based positions in `levels`, not codes. With levels 2, 5, 7
        // searched by prefixes and order 2, 0, 1, rank 1 selects code 7; as the lowest level 2 is
        // not in that prefix, subset_sides swaps the sides and codes 2 and 5 go left.
        ordering->order(j, list.levels, present, list.order);
    }
    return true;
}

// Every variable's candidates through the filter; false when a list cannot
// grow (out of memory) or the call was stopped.
bool filter_candidates(const MixedNode &node, double g, VariableOrders &orders, MixedSearchMemory &memory,
                       const MixedSearchOptions &options, double &ceiling, SearchStats &stats) {
    const MixedVariables &vars = *node.vars;
    // The ceiling starts at g, not at infinity: a candidate whose lower bound exceeds the node's
    // own criterion can never improve on it.
    std::atomic<double> shared{g};
    std::atomic<std::int64_t> admissible{0};
    // Set when a visit returns a negative count, meaning that the variable could not be searched.
    // It has nothing to do with missing values in the data.
    std::atomic<bool> missing{false};
    // Computed in double because the product soon leaves 32 bits: 100000 rows and 200 variables
    // already give 100000 * 200 * 201 = 4.02e9.
    const double work = static_cast<double>(node.n) * vars.p * (vars.p + 1);
    const bool finished =
        share_work(static_cast<std::size_t>(vars.p), options.workers.for_work(work), [&](std::size_t item, std::int32_t w) {
            const auto j = static_cast<std::int32_t>(item);
            // One work item is one variable and writes to that variable's list alone, so pushing
            // needs no lock. Scratch goes by worker instead, through `w`.
            MixedCandidates &list = memory.list(j);
            list.variable = j;
            list.items.size = 0;
            list.items.failed = false;
            list.present = 0;
            // A private copy of the ceiling, read once and published at the end of the item. It
            // may lag behind the other workers' values, which only keeps a few more candidates
            // until the final trim.
            double u = shared.load();
            // The ceiling falls before the test, and a candidate that lowers it still passes,
            // since its lo is at most its hi. From u = 0.50, an interval [0.47, 0.49] lowers u to
            // 0.49 and is kept; a following [0.495, 0.52] is dropped.
            const auto keep = [&](const MixedEstimate &e) {
                if (e.hi < u) u = e.hi;
                if (e.lo <= u) list.items.push({e.rank, e.lo});
            };
            std::int64_t count;
            if (vars.kinds[j] == VariableKind::unordered) {
                count = visit_mixed_subsets(node, j, list.order, memory.worker(w), options.smallest_child, list.levels,
                                            list.present, keep);
            } else {
                // The address of `u` is handed over along with `keep`, which lowers the same
                // variable, so the visitor can see the ceiling as it falls during its own pass.
                count = visit_mixed_cuts(node, j, orders, w, memory.worker(w), options.smallest_child, &u, keep);
            }
            if (count < 0) missing = true;
            else admissible += count;
            lower_ceiling(shared, u);
        });
    // Read after the shared work is over, when every item has published its `u`; any earlier value
    // could still be too high.
    ceiling = shared.load();
    stats.admissible_cuts += admissible.load();
    if (!finished || missing.load()) return false;
    // A failed push is noticed here, not where it happens: a list that lost a candidate must not
    // be trimmed and used, as the lost one might be the winner. Counting after the trim also makes
    // `stats.candidates` independent of the workers' timing.
    for (std::int32_t j = 0; j < vars.p; ++j) {
        if (memory.list(j).items.failed) return false;
        trim(memory.list(j), ceiling);
        stats.candidates += static_cast<std::int64_t>(memory.list(j).items.size);
    }
    return true;
}

// One variable's kept candidates with lo <= best, scored with the literal
// arithmetic, the smallest lo first; best falls to the smallest criterion.
// False when `scored` cannot grow or the call was stopped.
bool verify_variable(const NodeData &data, const MixedVariables &vars, VariableOrders &orders,
                     MixedSearchMemory &memory, const MixedSearchOptions &options, MixedCandidates &list,
                     double &best, GrowingArray<ScoredCut> &scored) {
    const Workers workers = options.workers;
    GrowingArray<MixedCandidate> &items = list.items;
    LevelSide *sides = memory.sides();
    // Ascending lo lets the loops below stop at the first candidate above `best`, since all later
    // ones have at least that lo. The rank breaks ties so that the order is fully determined.
    std::sort(items.items, items.items + items.size, [](const MixedCandidate &a, const MixedCandidate &b) {
        return a.lo < b.lo || (a.lo == b.lo && a.rank < b.rank);
    });
    const std::int32_t j = list.variable, n = data.n;
    if (vars.kinds[j] == VariableKind::unordered) {
        // `best` is compared afresh at each step. With lows 0.31, 0.35, 0.38 and best 0.40, a
        // first criterion of 0.34 ends the loop before the second candidate is scored.
        for (std::size_t next = 0; next < items.size && items[next].lo <= best; ++next) {
            // The list stores ranks only, so the sides are rebuilt for each candidate. The
            // returned left size is not needed until a winner is known.
            subset_sides(data.column(j), n, vars.categories[j], list.levels, list.present, list.order,
                         items[next].rank, sides, vars.prefixes_only(j));
            const double c = literal_subset_criterion(data, vars, j, sides, memory, options);
            // Tested before the push, so that a criterion left incomplete by a stop is never
            // recorded or allowed to lower `best`.
            if (workers.stopped()) return false;
            // For a subset the second field carries the rank, not a number of rows;
            // fast_mixed_split turns it into a left size if this candidate wins. A subset has no
            // threshold, hence the NaN.
            scored.push({j, static_cast<std::int32_t>(items[next].rank), c, std::numeric_limits<double>::quiet_NaN()});
            if (c < best) best = c;
        }
        return !scored.failed;
    }
    // `rows` is the number of positions the cuts run over: the rows observed on j when values are
    // missing, otherwise all n. The comma expression sorts first and then yields n. Both branches
    // fill the index and sorted arrays used below.
    const std::int32_t rows =
        options.missing ? observed_index_order(data, j, orders, memory.index(), memory.sorted(), memory.observed(),
                                               memory.observed_rows())
                        : (index_sort_order(data, j, orders, memory.index(), memory.sorted()), n);
    const double *sorted = memory.sorted();
    std::int32_t lefts[MixedSearchMemory::largest_batch];
    double criteria[MixedSearchMemory::largest_batch];
    std::size_t next = 0, batch = first_batch;
    while (next < items.size && items[next].lo <= best) {
        std::size_t count = 0;
        // `best` stands still while a batch is gathered, so a batch may include candidates that an
        // earlier member would have ruled out. That costs time but cannot change the answer,
        // because scoring a surplus candidate only adds its true criterion to the final
        // comparison.
        for (; next < items.size && count < batch && items[next].lo <= best; ++next)
            lefts[count++] = static_cast<std::int32_t>(items[next].rank);
        // The batch was picked by lo and is put back into ascending cut position here; criteria[c]
        // then belongs to lefts[c].
        std::sort(lefts, lefts + count);
        literal_cut_criteria(data, vars, memory.index(), rows, lefts, count, memory, options, criteria);
        if (workers.stopped()) return false;
        for (std::size_t c = 0; c < count; ++c) {
            // A cut with `left` rows lies between sorted positions left and left + 1 counted from
            // one. For left = 5 these are sorted[4] and sorted[5].
            scored.push({j, lefts[c], criteria[c], cut_threshold(sorted[lefts[c] - 1], sorted[lefts[c]])});
            if (criteria[c] < best) best = criteria[c];
        }
        // Batches grow as 16, 32, 64 and so on; the clamp keeps `count` within the fixed arrays
        // `lefts` and `criteria`.
        batch = std::min(2 * batch, MixedSearchMemory::largest_batch);
    }
    return !scored.failed;
}

// The variables with kept candidates by their lowest lo; each scored while
// its lowest lo does not exceed the smallest criterion found.
bool verify_candidates(const NodeData &data, const MixedVariables &vars, double ceiling, VariableOrders &orders,
                       MixedSearchMemory &memory, const MixedSearchOptions &options, GrowingArray<ScoredCut> &scored) {
    ScratchBlock<MixedCandidates *> queue;
    if (!queue.allocate(static_cast<std::size_t>(vars.p))) return false;
    std::size_t waiting = 0;
    for (std::int32_t j = 0; j < vars.p; ++j)
        if (memory.list(j).items.size > 0) queue[waiting++] = &memory.list(j);
    // The variable with the lowest bound goes first, so `best` tends to fall early and spare later
    // variables their sort and scoring.
    std::sort(queue.get(), queue.get() + waiting, [](const MixedCandidates *a, const MixedCandidates *b) {
        return a->lowest < b->lowest || (a->lowest == b->lowest && a->variable < b->variable);
    });
    double best = ceiling;
    for (std::size_t q = 0; q < waiting; ++q) {
        // Leaving the loop altogether is right because the queue ascends: every list still waiting
        // has a lowest lo at least as high. Equality goes on, since such a candidate may tie the
        // best.
        if (queue[q]->lowest > best) break;
        if (!verify_variable(data, vars, orders, memory, options, *queue[q], best, scored)) return false;
    }
    return true;
}

NanValues nan_values(const MixedSearchOptions &options) {
    return options.missing ? NanValues::missing : NanValues::not_missing;
}

// Not answered: `why` says whether for a failure or for the straightforward
// search to answer (ok).
bool unanswered(MixedAnswer &answer, Status why) {
    // Wipes whatever the answer held, so a caller sees only the status. The constant false lets
    // callers return the call directly.
    answer = MixedAnswer{};
    answer.split.status = why;
    return false;
}

}  // namespace

bool MixedRowTables::allocate(std::int32_t n, const MixedPlan &plan) {
    const auto rows = static_cast<std::size_t>(n), slots = static_cast<std::size_t>(plan.slots());
    // The lower limit of 1 keeps a plan without lanes or slots from requesting an empty block.
    return lines.allocate_paged(std::max<std::size_t>(shifted_cells(n, plan.lanes()), 1)) && sorted.allocate(rows) && cells.allocate(std::max<std::size_t>(rows * slots, 1)) && index.allocate(rows);
}

// Must be kept in step with allocate: per row, 8 bytes for `sorted`, 4 for each slot and 4 for
// `index`, besides the lines. With 1000 rows and 2 slots the second part is 1000 * (8 + 8 + 4) =
// 20000. Doubles keep large nodes from overflowing.
double MixedRowTables::bytes(std::int32_t n, const MixedPlan &plan) {
    const double rows = static_cast<double>(n);
    return 8.0 * static_cast<double>(shifted_cells(n, plan.lanes())) + rows * (8.0 + 4.0 * plan.slots() + 4.0);
}

bool MixedMissingTables::allocate(std::int32_t n, const MixedVariables &vars, const MixedPlan &plan) {
    const auto rows = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(std::max(vars.p, 1));
    return observed_lanes.allocate(std::max<std::size_t>(rows * static_cast<std::size_t>(observed_bytes(plan.lanes())), 1)) &&
           term_counts.allocate(2 * MixedSearchMemory::largest_batch * columns) && observed.allocate(std::max<std::size_t>(rows, 1)) &&
           observed_rows.allocate(std::max<std::size_t>(rows, 1));
}

// The counts take 4 bytes for each of 2 * largest_batch * columns entries, hence the factor 8; the
// 12 bytes a row are `observed` and `observed_rows` together.
double MixedMissingTables::bytes(std::int32_t n, std::int32_t p, const MixedPlan &plan) {
    const double rows = std::max(n, 1);
    return rows * observed_bytes(plan.lanes()) + 8.0 * MixedSearchMemory::largest_batch * std::max(p, 1) + 12.0 * rows;
}

// Nothing here grows with the number of rows: the sizes follow from the plan, the variables and
// the batch limit alone.
bool MixedNodeTables::allocate(const MixedVariables &vars, const MixedPlan &plan) {
    const auto lanes = static_cast<std::size_t>(std::max(plan.lanes(), 1)),
               columns = static_cast<std::size_t>(std::max(vars.p, 1)),
               cells = static_cast<std::size_t>(std::max(plan.cells(), 1)),
               counted = static_cast<std::size_t>(std::max(plan.counted_cells(), 1));
    const auto width = static_cast<std::size_t>(row_width(plan.lanes()));
    return centres.allocate(lanes) && scales.allocate(lanes) && totals.allocate(counted) &&
           lane_state.allocate(3 * width) && lane_blocks.allocate(3 * largest_lane_blocks * width) &&
           terms.allocate(2 * MixedSearchMemory::largest_batch * columns) && level_pool.allocate(cells) &&
           order_pool.allocate(cells) && sides.allocate(static_cast<std::size_t>(std::max(vars.largest_categories(), 1))) &&
           lists.allocate(columns);
}

double MixedNodeTables::bytes(const MixedVariables &vars, const MixedPlan &plan) {
    const double lanes = std::max(plan.lanes(), 1), columns = std::max(vars.p, 1), cells = std::max(plan.cells(), 1);
    return 16.0 * lanes + 24.0 * (1.0 + largest_lane_blocks) * row_width(plan.lanes()) + 12.0 * cells + 4.0 * std::max(plan.slots(), 0) + 16.0 * MixedSearchMemory::largest_batch * columns +
           static_cast<double>(std::max(vars.largest_categories(), 1)) +
           columns * static_cast<double>(sizeof(MixedCandidates));
}

// Owns nothing: it points into tables that must outlive it. `first_row` selects a stretch of the
// row tables, each advanced by its own width per row, so with 3 slots row 100 begins at cell 300.
// The pointers of the missing view are taken as given, without that shift.
MixedSearchMemory::MixedSearchMemory(const MixedPlan &plan, const CountLogTable &tables, MixedRowTables &rows,
                                     std::size_t first_row, MixedNodeTables &node, MixedWorker *workers,
                                     std::int32_t count, const MixedMissingView *missing)
    : plan_(&plan), tables_(&tables), node_(&node), workers_memory_(workers), workers_(count) {
    if (missing != nullptr) missing_ = *missing;
    lines_ = rows.lines.get() + first_row * static_cast<std::size_t>(row_width(plan.lanes()));
    sorted_ = rows.sorted.get() + first_row;
    cells_ = rows.cells.get() + first_row * static_cast<std::size_t>(plan.slots());
    index_ = rows.index.get() + first_row;
}

bool MixedSearchMemory::allocate(std::int32_t n, const MixedVariables &vars, std::int32_t workers, bool missing) {
    *this = MixedSearchMemory{};
    if (!allocate_one(owned_)) return false;
    Owned &own = *owned_;
    const std::int32_t count = std::max(workers, 1);
    // The order matters: the plan comes first because the sizes of the tables after it are read
    // from it, and the chain stops at the first failure.
    if (!own.plan.allocate(vars) || !own.tables.allocate(n, 1, true) || !own.rows.allocate(n, own.plan) ||
        !own.node.allocate(vars, own.plan) || !own.workers.allocate(static_cast<std::size_t>(count)) ||
        (missing && !own.missing.allocate(n, vars, own.plan)))
        return false;
    own.tables.reach(n);
    const MixedWorkerShape shape = mixed_worker_shape(n, vars, own.plan, missing);
    for (std::int32_t w = 0; w < count; ++w)
        if (!own.workers[static_cast<std::size_t>(w)].allocate(shape)) return false;
    // Moved out before the assignment to *this, which replaces every member including `owned_`.
    // The tables stay at the same heap address, so the pointers taken by the constructor remain
    // valid once ownership is put back.
    std::unique_ptr<Owned> kept = std::move(owned_);
    MixedMissingView view;
    if (missing)
        view = {kept->missing.observed_lanes.get(), kept->missing.term_counts.get(), kept->missing.observed.get(),
                kept->missing.observed_rows.get()};
    *this = MixedSearchMemory(kept->plan, kept->tables, kept->rows, 0, kept->node, kept->workers.get(), count,
                              missing ? &view : nullptr);
    owned_ = std::move(kept);
    return true;
}

// Only gathers pointers; the tables get their contents from fill_mixed_node, and the caller sets
// `missing` itself.
MixedNode MixedSearchMemory::node(const MixedVariables &vars, std::int32_t n) {
    MixedNode node;
    node.n = n;
    node.vars = &vars;
    node.plan = plan_;
    node.tables = tables_;
    // The passes take the right children from the lanes' totals (lane_state), not the shifted view's.
    node.shifted = shifted_node_view(n, plan_->lanes(), lines_, nullptr, node_->centres.get());
    node.scales = node_->scales.get();
    node.cells = cells_;
    node.totals = node_->totals.get();
    node.observed_lanes = missing_.observed_lanes;
    node.lane_state = node_->lane_state.get();
    node.lane_blocks = node_->lane_blocks.get();
    return node;
}

bool any_missing(const NodeData &data) {
    // Widened before multiplying, since n * p can exceed 32 bits. The values are read as one run
    // of n * p.
    const std::size_t values = static_cast<std::size_t>(data.n) * static_cast<std::size_t>(data.p);
    for (std::size_t i = 0; i < values; ++i)
        if (is_missing(data.columns[i])) return true;
    return false;
}

// Each variable's term goes to its own slot and the terms are combined afterwards on the calling
// thread, so the value does not depend on which worker finished first. After a stop some slots may
// be unfilled, so the caller has to check for that before using the result.
double mixed_node_value(const NodeData &data, const MixedVariables &vars, MixedSearchMemory &memory,
                        const MixedSearchOptions &options) {
    double *terms = memory.terms();
    std::int32_t *counts = options.missing ? memory.term_counts() : nullptr;
    const double work = static_cast<double>(data.n) * vars.p;
    share_work(static_cast<std::size_t>(vars.p), options.workers.for_work(work), [&](std::size_t v, std::int32_t w) {
        const double *column = data.column(static_cast<std::int32_t>(v));
        MixedWorker &own = memory.worker(w);
        if (!options.missing) {
            terms[v] = mixed_term(column, 1, data.n, vars, static_cast<std::int32_t>(v), own.category_cells.get());
            return;
        }
        const ObservedTerm term = mixed_term(column, 1, data.n, vars, static_cast<std::int32_t>(v),
                                             own.category_cells.get(), own.observed_values.get());
        terms[v] = term.quantity;
        counts[v] = term.count;
    });
    return options.missing ? observed_criterion_from_terms(terms, counts, data.n, vars, data.n)
                           : mixed_criterion_from_terms(terms, data.n, vars, data.n);
}

// A false return leaves the reason in the answer's status: ok asks the caller to run the
// straightforward search, cancelled and out_of_memory say what ended this one. `g` must be the
// node's literal criterion, as it is both the first ceiling and the value a candidate has to beat.
bool fast_mixed_split(const NodeData &data, const MixedVariables &vars, double g, VariableOrders &orders,
                      MixedSearchMemory &memory, const MixedSearchOptions &requested, const PrefixOrdering *ordering,
                      MixedAnswer &answer, LevelSide *sides, SearchStats &stats) {
    MixedSearchOptions options = requested;
    // The memory holds scratch for a fixed number of workers and is indexed by worker number, so
    // more than that must not run.
    options.workers = requested.workers.at_most(memory.workers());
    const Workers workers = options.workers;
    MixedNode node = memory.node(vars, data.n);
    // A node without a missing value is searched as it would be without
    // missing values asked for, to the bit.
    if (requested.missing && !memory.with_missing()) return unanswered(answer, Status::ok);
    options.missing = requested.missing && any_missing(data);
    node.missing = options.missing;
    if (!fill_mixed_node(data, node, workers)) return unanswered(answer, workers.stopped() ? Status::cancelled : Status::ok);
    double ceiling = g;
    // Has to come before the filter, whose workers read each list's levels and order.
    if (!order_prefixes(node, memory, ordering)) return unanswered(answer, Status::ok);
    if (!filter_candidates(node, g, orders, memory, options, ceiling, stats))
        return unanswered(answer, workers.stopped() ? Status::cancelled : Status::out_of_memory);
    GrowingArray<ScoredCut> scored;
    if (!verify_candidates(data, vars, ceiling, orders, memory, options, scored))
        return unanswered(answer, workers.stopped() ? Status::cancelled : Status::out_of_memory);
    stats.exact_evaluations += static_cast<std::int64_t>(scored.size);
    // Candidates were scored in order of their bounds; this restores (variable, rank) order, on
    // which ties depend. If rank 7 of variable 2 and rank 4 of variable 0 both score 0.31, the
    // latter must come first and win.
    std::sort(scored.items, scored.items + scored.size, [](const ScoredCut &a, const ScoredCut &b) {
        return a.variable < b.variable || (a.variable == b.variable && a.left < b.left);
    });
    const ScoredCut *taken = first_strict_minimum(scored.items, scored.size, g);
    answer = MixedAnswer{};
    // No scored candidate lies strictly below g, so the node keeps its own criterion, with a
    // default threshold from the first variable. The index array serves as scratch here, its
    // sorted order being no longer needed.
    if (taken == nullptr) {
        answer.split = no_cut_answer(g, options.missing ? observed_default_threshold(data.column(0), data.n,
                                                                                    memory.observed(), memory.index())
                                                        : default_threshold(data.column(0), data.n, memory.index()));
        return true;
    }
    const std::int32_t j = taken->variable;
    answer.rank = static_cast<std::uint32_t>(taken->left);
    answer.split = answer_for(*taken);
    if (vars.kinds[j] != VariableKind::unordered) return true;
    const MixedCandidates &list = memory.list(j);
    answer.subset = true;
    // Until here the left field holds the subset's rank, as stored by verify_variable. This call
    // replaces it with the real number of left rows and fills the caller's `sides`, which the fast
    // search writes for a winning subset only.
    answer.split.left = subset_sides(data.column(j), data.n, vars.categories[j], list.levels, list.present, list.order,
                                     answer.rank, sides, vars.prefixes_only(j));
    return true;
}

MixedAnswer mixed_split(const NodeData &data, const MixedVariables &vars, const MixedSearchOptions &options,
                        const PrefixOrdering *ordering, LevelSide *sides, SearchStats *stats) {
    SearchStats local;
    SearchStats &s = stats != nullptr ? *stats : local;
    s = SearchStats{};
    Cancellation *cancellation = options.workers.cancellation();
    if (data.n <= 3 || vars.p <= 0)
        return mixed_reference_split(data, vars, options.smallest_child, ordering, sides, nan_values(options), cancellation);
    MixedSearchMemory memory;
    SortedOrders orders(data);
    MixedAnswer answer;
    if (memory.allocate(data.n, vars, options.workers.count, options.missing) && orders.allocate(options.workers.count)) {
        const double g = mixed_node_value(data, vars, memory, options);
        // Checked before `g` is looked at, since a stopped evaluation may have left terms
        // uncomputed.
        if (options.workers.stopped()) {
            answer.split = refused_answer(Status::cancelled);
            return answer;
        }
        // No candidate can be strictly below NaN, so the node is answered without a search.
        if (std::isnan(g)) {
            s.node_criterion_nan = true;
            s.fast_path = true;
            answer.split = no_cut_answer(g, options.missing ? observed_default_threshold(data.column(0), data.n,
                                                                                        memory.observed(), memory.index())
                                                            : default_threshold(data.column(0), data.n, memory.index()));
            return answer;
        }
        if (fast_mixed_split(data, vars, g, orders, memory, options, ordering, answer, sides, s)) {
            s.fast_path = true;
            return answer;
        }
        if (answer.split.status == Status::cancelled) return answer;
        // Data the fast search cannot take are the straightforward search's
        // at any size.
        if (answer.split.status == Status::ok) {
            // Drops the counts gathered by the abandoned fast attempt, so that the statistics do
            // not mix two searches.
            s = SearchStats{};
            return mixed_reference_split(data, vars, options.smallest_child, ordering, sides, nan_values(options),
                                         cancellation);
        }
    }
    s = SearchStats{};
    // Reached when memory ran out. The estimate follows the straightforward search on ordered
    // variables: up to n - 1 cuts for each of p variables, each cut scored over n rows and p
    // variables. For 1000 rows and 10 variables that is 1e8; above the limit the node is refused.
    const double work = static_cast<double>(data.n) * data.n * static_cast<double>(vars.p) * vars.p;
    if (work > largest_fallback_work) {
        answer.split = refused_answer();
        return answer;
    }
    return mixed_reference_split(data, vars, options.smallest_child, ordering, sides, nan_values(options), cancellation);
}

}  // namespace vorn
