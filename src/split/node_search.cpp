// The split door: the table's own copy, the scratch of its kind, the node
// criterion, the fallback policy and the final pick of the answer.
//
// The policy, node by node (every path gives the straightforward search's
// answer, bit for bit):
//  - a node too small for two children of the smallest size has no
//    candidate: no split, the default threshold where the node has one;
//  - a NaN node criterion (a value not finite, a code outside its
//    categories) takes no candidate, every strict comparison with it being
//    false: no split, at once;
//  - otherwise the fast search of the table's kind (with missing values the
//    mixed search, for a table of any kind). Where it cannot show
//    that its answer is the straightforward search's (values beyond its
//    range, nodes of more than 2^28 rows or variables for the bounds of the
//    continuous filter and the mixed search, count tables not worth
//    building), the straightforward search answers, at any size; where the
//    fast search lacks memory, only on a node it answers in about a second.
#include "split/node_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "criterion/node_criterion.hpp"
#include "foundation/scratch_array.hpp"
#include "split/filtered_continuous.hpp"
#include "split/mixed_cut_filter.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/observed_orders.hpp"
#include "split/reference_search.hpp"
#include "split/search_scratch.hpp"
#include "split/search_work.hpp"
#include "split/value_order.hpp"

namespace vorn {

namespace {

// Beyond this size the bounds' indices could pass 2^32 (split/cut_bound.hpp).
constexpr std::int32_t largest_dimension = std::int32_t{1} << 28;

// Only unordered variables count as factors; ordered categorical ones are split by cuts, and
// without a kinds array there are none.
bool any_factor(const SplitTable &table) {
    if (table.kinds == nullptr) return false;
    return std::any_of(table.kinds, table.kinds + table.p, [](VariableKind k) { return k == VariableKind::unordered; });
}

// The table as the mixed searches read it: a categorical table's variables
// with its categories and weights of 1.
struct TableCopy {
    ScratchBlock<VariableKind> kinds;
    ScratchBlock<std::uint8_t> prefixes;
    ScratchBlock<std::int32_t> categories;
    ScratchBlock<double> weights;
    ScratchBlock<SubsetMode> modes;
    // Built from the pointers of the blocks above, so it is valid only while they stay allocated.
    MixedVariables vars;

    // Fills in what the caller left null, so that later code reads one uniform description. On
    // failure vars stays as it was and the copy must not be used.
    bool take(const SplitTable &table) {
        const auto p = static_cast<std::size_t>(table.p);
        if (!kinds.allocate(p) || !prefixes.allocate(p) || !categories.allocate(p) || !weights.allocate(p) ||
            !modes.allocate(p))
            return false;
        const bool categorical = table.criterion == TableCriterion::categorical;
        for (std::size_t v = 0; v < p; ++v) {
            // Without kinds the criterion decides: continuous for a continuous table, ordered for
            // a categorical or mixed one.
            kinds[v] = table.kinds != nullptr ? table.kinds[v]
                       : table.criterion == TableCriterion::continuous ? VariableKind::continuous
                                                                        : VariableKind::ordered;
            prefixes[v] = table.prefixes_only != nullptr ? table.prefixes_only[v] : 0;
            // A categorical table has one category count for every variable; otherwise each has
            // its own, or 0 where no counts are given.
            categories[v] = categorical ? table.categories
                            : table.variable_categories != nullptr ? table.variable_categories[v] : 0;
            // Weights given with a table of another criterion are ignored, so its mixed form still
            // weighs each variable by 1.
            weights[v] = table.weights != nullptr && table.criterion == TableCriterion::mixed ? table.weights[v] : 1.0;
            // Skipped marks the variables searched by cuts alone; of the unordered ones, the
            // prefix flag chooses between the ordered and the exhaustive search.
            modes[v] = kinds[v] != VariableKind::unordered ? SubsetMode::skipped
                       : prefixes[v] != 0                  ? SubsetMode::ordered
                                                           : SubsetMode::exhaustive;
        }
        vars = MixedVariables{table.p, kinds.get(), categories.get(), weights.get(), prefixes.get()};
        return true;
    }
};

}  // namespace

// Everything one NodeSearch keeps between nodes. Of the continuous, categorical and mixed scratch
// only the one chosen by table.criterion is allocated, and terms, index and buffers pick it by the
// same field, so that field must not change after allocation.
struct NodeSearch::Scratch {
    // A shallow copy whose arrays still belong to the caller: the searches read only its plain
    // fields and take what varies by variable from copy.
    SplitTable table;  // with missing values under the mixed criterion
    std::int32_t workers = 0;
    bool factors = false, missing = false, with_surrogates = false;
    TableCopy copy;
    ContinuousScratch continuous;
    CategoricalScratch categorical;
    MixedScratch mixed;
    SurrogateScratch surrogates;

    // The worker number here is absolute, counted over the whole scratch and not from the start of
    // a node's place.
    double *terms(std::int32_t worker) {
        switch (table.criterion) {
        case TableCriterion::continuous: return continuous.terms(worker);
        case TableCriterion::categorical: return categorical.terms(worker);
        case TableCriterion::mixed: break;
        }
        return mixed.terms(worker);
    }
    std::uint32_t *index(std::int32_t first_row) {
        switch (table.criterion) {
        case TableCriterion::continuous: return continuous.index(first_row);
        case TableCriterion::categorical: return categorical.index(first_row);
        case TableCriterion::mixed: break;
        }
        return mixed.index(first_row);
    }
    OrderBuffers buffers(std::int32_t worker) {
        switch (table.criterion) {
        case TableCriterion::continuous: return continuous.buffers(worker);
        case TableCriterion::categorical: return categorical.buffers(worker);
        case TableCriterion::mixed: break;
        }
        return mixed.buffers(worker);
    }

    void measure(const NodeData &node, NodePlace place, Workers workers, NodeAnswer &answer);
    double default_cut(const NodeData &node, NodePlace place);
    bool place_rest(const NodeData &node, NodePlace place, VariableOrders &orders, Workers workers, double last_left,
                    NodeAnswer &answer);
    Status find(const NodeData &node, NodePlace place, VariableOrders &orders, Workers workers, NodeAnswer &answer);
    bool fast(const NodeData &node, NodePlace place, VariableOrders &orders, Workers workers, NodeAnswer &answer);
    bool fast_categorical(const NodeData &node, NodePlace place, VariableOrders &orders, Workers workers,
                          NodeAnswer &answer);
    void straightforward(const NodeData &node, NodePlace place, Workers workers, NodeAnswer &answer);
    double rule(const NodeData &node, NodePlace place, VariableOrders &orders, NodeAnswer &answer);
};

// The variables' terms on the workers, added up in crit's order (or the
// mixed criterion's), with divisor 1; the same bits divided by n are the
// criterion with divisor n.
void NodeSearch::Scratch::measure(const NodeData &node, NodePlace place, Workers workers, NodeAnswer &answer) {
    // One array serves all the tasks: it is taken from the place's first worker, and each task
    // writes only its own variable's element.
    double *terms = this->terms(place.first_worker);
    // Zero stands for continuous values, which need no category cells. The mixed branches below do
    // not use this number.
    const std::int32_t kind = table.criterion == TableCriterion::continuous ? 0 : table.categories;
    const bool mixed_table = table.criterion == TableCriterion::mixed;
    std::int32_t *counts = missing ? mixed.term_counts(place.first_worker) : nullptr;
    share_work(static_cast<std::size_t>(node.p), workers.for_work(static_cast<double>(node.n) * node.p),
               [&](std::size_t item, std::int32_t w) {
                   const auto v = static_cast<std::int32_t>(item);
                   // share_work numbers workers from 0 within this call, so the place's offset is
                   // added: with first_worker 2, worker 1 uses scratch 3. Without it, nodes
                   // searched side by side would share category cells.
                   const std::int32_t worker = place.first_worker + w;
                   if (missing) {
                       const ObservedTerm term = mixed_term(node.column(v), 1, node.n, copy.vars, v,
                                                            mixed.worker(worker).category_cells.get(),
                                                            mixed.observed_values(worker));
                       terms[v] = term.quantity;
                       counts[v] = term.count;
                       return;
                   }
                   terms[v] = mixed_table ? mixed_term(node.column(v), 1, node.n, copy.vars, v,
                                                       mixed.worker(worker).category_cells.get())
                                          : criterion_term(node.column(v), 1, node.n, kind,
                                                           kind >= 1 ? categorical.cells(worker) : nullptr);
               });
    // The terms are joined only after all tasks are done, on the calling thread, so the order of
    // the additions does not depend on which worker finished first.
    answer.criterion = missing       ? observed_criterion_from_terms(terms, counts, node.n, copy.vars, 1)
                       : mixed_table ? mixed_criterion_from_terms(terms, node.n, copy.vars, 1)
                                     : criterion_from_terms(terms, 1, node.n, node.p, kind, 1);
    answer.node_criterion = answer.criterion / static_cast<double>(node.n);
}

// The default threshold of a node of at least three rows where no cut is
// taken: over variable 1's observed values with missing values.
double NodeSearch::Scratch::default_cut(const NodeData &node, NodePlace place) {
    if (!missing) return default_threshold(node.column(0), node.n, index(place.first_row));
    return observed_default_threshold(node.column(0), node.n, mixed.observed(place.first_row), index(place.first_row));
}

// Finds the best cut of every variable from counts, then the best subset of every factor, and
// takes the first strict minimum over both. A false return leaves its reason in split.status: ok
// sends find to the straightforward search, cancelled ends the node.
bool NodeSearch::Scratch::fast_categorical(const NodeData &node, NodePlace place, VariableOrders &orders,
                                           Workers workers, NodeAnswer &answer) {
    SplitAnswer &split = answer.split;
    // Without count tables there is nothing to search here; status ok makes the caller fall back
    // at any node size.
    if (!categorical.counted()) return not_answered(split, Status::ok);
    const double g = answer.node_criterion;
    const CategoricalWorkspace work = categorical.workspace(node.n, place.first_row, place.first_worker, workers);
    // A failure has two causes that look alike from here, so the stop flag tells a cancelled
    // search from one that could not answer.
    if (!counted_categorical_bests(node, g, orders, work, table.smallest_child, answer.stats))
        return not_answered(split, workers.stopped() ? Status::cancelled : Status::ok);
    SubsetSplit *subset_best = nullptr;
    LevelSide *subset_sides = nullptr;
    // Both pointers stay null on a table without subset searches, and is_subset relies on that to
    // treat every variable as a cut variable.
    if (categorical.subsets()) {
        subset_best = categorical.subset_best(place.first_worker);
        subset_sides = categorical.subset_sides(place.first_worker);
        search_subset_variables(work.node, g, table.smallest_child, categorical.modes(), workers,
                                categorical.subset_scratch(place.first_worker), categorical.tasks(place.first_worker),
                                subset_best, subset_sides);
        // Checked before the results are read, since a stopped search may have left some
        // variables' bests unfinished.
        if (workers.stopped()) return not_answered(split, Status::cancelled);
    }
    const auto is_subset = [&](std::int64_t j) { return subset_best != nullptr && copy.modes[j] != SubsetMode::skipped; };
    // A factor competes with its subset result, any other variable with its best cut. The search
    // starts from the node's own criterion, so a candidate that only equals it is not taken, and a
    // negative j means none was.
    const std::int64_t j = first_strict_minimum(static_cast<std::size_t>(node.p), g, [&](std::size_t v) {
        return is_subset(static_cast<std::int64_t>(v)) ? subset_best[v].criterion : work.best[v];
    });
    if (j < 0) {
        split = no_cut_answer(g, default_cut(node, place));
    } else if (is_subset(j)) {
        split = SplitAnswer{};
        // Variables are numbered from 1 in an answer and from 0 inside the search; rule and
        // place_rest subtract the 1 again.
        split.variable = static_cast<std::int32_t>(j) + 1;
        split.criterion = subset_best[j].criterion;
        split.left = subset_best[j].left_size;
        // A subset split has no threshold; its rule is the side of each category.
        split.threshold = std::numeric_limits<double>::quiet_NaN();
        const auto k = static_cast<std::size_t>(table.categories);
        // The sides form one row of k entries per variable: with k 4 and j 2, entries 8 to 11 are
        // copied. answer.sides must have room for k entries.
        std::copy(subset_sides + static_cast<std::size_t>(j) * k, subset_sides + static_cast<std::size_t>(j + 1) * k,
                  answer.sides);
        answer.subset = true;
    } else {
        split = answer_for({static_cast<std::int32_t>(j), work.lefts[j], work.best[j], work.thresholds[j]});
    }
    return true;
}

// Runs the fast search that fits the table's criterion and returns whether it answered. On false,
// answer.split.status holds the reason, which find reads to choose between falling back and giving
// up.
bool NodeSearch::Scratch::fast(const NodeData &node, NodePlace place, VariableOrders &orders, Workers workers,
                               NodeAnswer &answer) {
    const double g = answer.node_criterion;
    // Tested for the continuous and mixed searches only; the categorical one works from counts and
    // goes ahead without this limit.
    const bool beyond = node.n > largest_dimension || node.p > largest_dimension;
    switch (table.criterion) {
    case TableCriterion::continuous:
        if (beyond) return not_answered(answer.split, Status::ok);
        return filtered_continuous_split(node, g, orders,
                                         continuous.workspace(node.n, place.first_row, place.first_worker, workers),
                                         table.smallest_child, answer.split, answer.stats);
    case TableCriterion::categorical: return fast_categorical(node, place, orders, workers, answer);
    case TableCriterion::mixed: break;
    }
    if (beyond) return not_answered(answer.split, Status::ok);
    MixedSearchMemory memory = mixed.memory(place.first_row, place.first_worker, workers.count);
    TableLevelOrdering::Memory room;
    // Room for the level ordering exists only where the scratch was made with it. Otherwise the
    // ordering object is built on empty memory and a null pointer is passed in its place.
    if (mixed.with_ordering()) room = mixed.ordering(place.first_row, place.first_worker);
    const TableLevelOrdering ordering(node, copy.vars, room, table.nan);
    MixedSearchOptions options;
    options.smallest_child = table.smallest_child;
    options.workers = workers;
    options.missing = missing;
    MixedAnswer found;
    const bool answered = fast_mixed_split(node, copy.vars, g, orders, memory, options,
                                           mixed.with_ordering() ? &ordering : nullptr, found, answer.sides,
                                           answer.stats);
    // Copied even when the search did not answer, because find needs the status in it.
    answer.split = found.split;
    answer.subset = found.subset;
    return answered;
}

// The straightforward search: over cuts alone the library's, over tables
// with factors or of the mixed criterion the mixed one (which is the
// library's criterion, bit for bit, on a table of one kind with weights 1).
void NodeSearch::Scratch::straightforward(const NodeData &node, NodePlace place, Workers workers,
                                          NodeAnswer &answer) {
    Cancellation *cancellation = workers.cancellation();
    // The fast search may have stopped halfway, so its statistics and subset flag are cleared
    // before this search writes its own answer.
    answer.stats = SearchStats{};
    answer.subset = false;
    // With missing values the criterion is already mixed, so such a table does not take this
    // branch, whatever its own criterion was.
    if (!factors && table.criterion != TableCriterion::mixed) {
        const std::int32_t kind = table.criterion == TableCriterion::continuous ? 0 : table.categories;
        answer.split = reference_split(node.columns, node.n, node.p, kind, table.smallest_child, cancellation);
        return;
    }
    TableLevelOrdering::Memory room;
    // Each criterion keeps its ordering memory in its own scratch; a categorical table has it only
    // with count tables, and without them the search gets a null ordering.
    const bool ordered = table.criterion == TableCriterion::mixed ? mixed.with_ordering() : categorical.counted();
    if (ordered)
        room = table.criterion == TableCriterion::mixed ? mixed.ordering(place.first_row, place.first_worker)
                                                         : categorical.ordering(place.first_row, place.first_worker);
    const TableLevelOrdering ordering(node, copy.vars, room, table.nan);
    const MixedAnswer found = mixed_reference_split(node, copy.vars, table.smallest_child, ordered ? &ordering : nullptr,
                                                    answer.sides, table.nan, cancellation);
    answer.split = found.split;
    answer.subset = found.subset;
}

// The rule of a cut from its two observed neighbours; the largest value
// sent left.
double NodeSearch::Scratch::rule(const NodeData &node, NodePlace place, VariableOrders &orders, NodeAnswer &answer) {
    const SplitAnswer &split = answer.split;
    answer.cutpoint = std::numeric_limits<double>::quiet_NaN();
    answer.inclusive = false;
    // No split and a subset split both have no cutpoint: it stays NaN, and the 0.0 returned is
    // only a filler.
    if (split.left <= 0 || answer.subset) return 0.0;
    const OrderBuffers buffers = this->buffers(place.first_worker);
    const std::int32_t j = split.variable - 1;
    orders.ascending(j, place.first_worker, buffers.order, buffers.sorted);
    // split.left counts observed rows only, so the missing ones must go before it can serve as an
    // index into the sorted values.
    if (missing) without_missing(buffers.order, buffers.sorted, node.n);
    // With sorted values 1, 2, 4, 7 and left 2, the neighbours are 2 and 4, and 2 is returned as
    // the largest value on the left.
    const CutRule found = cut_rule_of(buffers.sorted[split.left - 1], buffers.sorted[split.left], split.threshold);
    answer.cutpoint = found.cutpoint;
    answer.inclusive = found.inclusive;
    return buffers.sorted[split.left - 1];
}

// A split's surrogates and the primary's observed rows by side.
bool NodeSearch::Scratch::place_rest(const NodeData &node, NodePlace place, VariableOrders &orders, Workers workers,
                                     double last_left, NodeAnswer &answer) {
    SurrogateList &list = *answer.surrogates;
    // Cleared before the early return, so a node without a split reports an empty list and not
    // that of an earlier node.
    list.count = list.left = list.right = 0;
    if (answer.split.left <= 0) return true;
    PrimarySplit primary;
    primary.variable = answer.split.variable - 1;
    primary.subset = answer.subset;
    primary.last_left = last_left;
    primary.sides = answer.sides;
    // The category count matters only for a subset; for a cut it is 0 and last_left describes the
    // left side.
    primary.categories = answer.subset ? copy.vars.categories[primary.variable] : 0;
    // A false result is reported by find as a cancelled search.
    return fast_surrogates(node, copy.vars, primary, orders,
                           surrogates.room(place.first_row, place.first_worker, workers.count), workers, list);
}

// Settles the cases without candidates first, then tries the fast search, then the straightforward
// one. Only once a split is settled are its cut rule and its surrogates derived, since both read
// answer.split.
Status NodeSearch::Scratch::find(const NodeData &node, NodePlace place, VariableOrders &orders, Workers workers,
                                 NodeAnswer &answer) {
    const double g = answer.node_criterion;
    const std::int32_t n = node.n;
    // With a smallest child of 7, a node of 13 rows is below 14 and ends here. Nodes of one or two
    // rows get an answer without a default threshold.
    if (n < 2 * table.smallest_child) {
        answer.split = n <= 2 ? cutless_node_answer(g) : no_cut_answer(g, default_cut(node, place));
        answer.stats.fast_path = true;
    } else if (std::isnan(g)) {
        answer.split = no_cut_answer(g, default_cut(node, place));
        answer.stats.fast_path = answer.stats.node_criterion_nan = true;
    } else if (fast(node, place, orders, workers, answer)) {
        answer.stats.fast_path = true;
    } else {
        const Status why = answer.split.status;
        if (why == Status::cancelled) return why;
        // The cost grows with the squares of both rows and variables: 1000 rows and 10 variables
        // give 1e8. It is taken in double because the product soon passes the integer range.
        const double work = static_cast<double>(n) * n * static_cast<double>(node.p) * node.p;
        // Only a lack of memory is held to the work limit; with status ok the slow search runs at
        // any size.
        if (why == Status::out_of_memory && work > largest_fallback_work) return why;
        straightforward(node, place, workers, answer);
        // A refused answer leaves before rule, which would take its left size as a real split.
        if (answer.split.refused()) return answer.split.status;
    }
    // Set only now, because the straightforward search resets the statistics.
    answer.stats.workers = workers.count;
    // The largest left value is kept as a number because the sorted buffers it came from are also
    // lent to the surrogate search.
    const double last_left = rule(node, place, orders, answer);
    if (with_surrogates && answer.surrogates != nullptr &&
        !place_rest(node, place, orders, workers, last_left, answer))
        return Status::cancelled;
    return Status::ok;
}

struct ColumnSorter::Scratch {
    ValueOrderScratch sort;
};

// Defaulted here and not in the header, where Scratch is only declared: destroying or moving its
// owner needs the complete type.
ColumnSorter::ColumnSorter() = default;
ColumnSorter::~ColumnSorter() = default;
ColumnSorter::ColumnSorter(ColumnSorter &&) noexcept = default;
ColumnSorter &ColumnSorter::operator=(ColumnSorter &&) noexcept = default;

// Must succeed before sort or touch_later, which use the scratch without testing it; n is the
// largest column it is made for.
bool ColumnSorter::allocate(std::int32_t n) {
    return allocate_one(scratch_) && scratch_->sort.allocate(n);
}

// Prices the two record arrays, records and spare, at n + 1 records each.
double ColumnSorter::bytes(std::int32_t n) { return 2.0 * static_cast<double>(sizeof(SortRecord)) * (n + 1.0); }

void ColumnSorter::touch_later(PageTouch &touch) const {
    touch.add(scratch_->sort.records);
    touch.add(scratch_->sort.spare);
}

void ColumnSorter::sort(const double *column, std::int32_t n, std::uint32_t *order, double *sorted) {
    ascending_order(column, n, scratch_->sort, order, sorted);
}

NodeSearch::NodeSearch() = default;
NodeSearch::~NodeSearch() = default;
NodeSearch::NodeSearch(NodeSearch &&) noexcept = default;
NodeSearch &NodeSearch::operator=(NodeSearch &&) noexcept = default;

// Reduces a table to the numbers that decide its scratch sizes, so memory can be priced without
// allocating. It must follow the same rules as allocate and TableCopy::take, or the price would
// not match what is taken.
TableShape TableShape::of_table(const SplitTable &table) {
    TableShape shape;
    shape.missing = table.nan == NanValues::missing;
    // Missing values bring surrogates with them and force the mixed criterion, as allocate does.
    shape.surrogates = shape.missing || table.surrogates;
    shape.criterion = shape.missing ? TableCriterion::mixed : table.criterion;
    shape.p = table.p;
    shape.categories = table.categories;
    shape.factors = any_factor(table);
    for (std::int32_t v = 0; v < table.p; ++v) {
        // This reads the table's own criterion, not shape.criterion: a continuous table with
        // missing values is mixed by now, and its variables would be taken for ordered ones.
        const VariableKind kind = table.kinds != nullptr ? table.kinds[v]
                                  : table.criterion == TableCriterion::continuous ? VariableKind::continuous
                                                                                   : VariableKind::ordered;
        if (!is_categorical(kind)) {
            ++shape.lanes;
            continue;
        }
        ++shape.slots;
        // A purely categorical table is sized from its single category count, so cells,
        // largest_categories and ordering stay at their defaults.
        if (shape.criterion != TableCriterion::mixed) continue;
        // A mixed table with a categorical variable must therefore supply variable_categories.
        const std::int32_t k =
            table.criterion == TableCriterion::categorical ? table.categories : table.variable_categories[v];
        // Variables of 3 and 5 categories give 2 slots, 8 cells and a largest count of 5.
        shape.cells += k;
        shape.largest_categories = std::max(shape.largest_categories, k);
        const bool prefixes = table.prefixes_only != nullptr && table.prefixes_only[v] != 0;
        // One unordered variable whose subsets are not searched exhaustively is enough to require
        // the ordering memory.
        shape.ordering = shape.ordering || (kind == VariableKind::unordered && !exhaustive_subsets(k, prefixes));
    }
    return shape;
}

SearchBytes NodeSearch::scratch_bytes(std::int32_t n, const SplitTable &table, std::int32_t workers) {
    return scratch_bytes(n, TableShape::of_table(table), workers);
}

SearchBytes NodeSearch::scratch_bytes(std::int32_t n, const TableShape &shape, std::int32_t workers) {
    SearchBytes b;
    switch (shape.criterion) {
    case TableCriterion::continuous: b = ContinuousScratch::bytes(n, shape.p, workers); break;
    case TableCriterion::categorical:
        b = CategoricalScratch::bytes(n, shape.p, shape.categories, shape.factors, workers);
        break;
    case TableCriterion::mixed: b = MixedScratch::bytes(n, shape, workers); break;
    }
    if (shape.surrogates) {
        // The larger of the two is needed because largest_categories stays 0 for a purely
        // categorical table, whose count is in categories.
        const SearchBytes room = SurrogateScratch::bytes(n, shape.p, std::max(shape.largest_categories, shape.categories));
        b.shared += room.shared;
        b.each += room.each;
    }
    // The table's own copy.
    b.shared += 18.0 * shape.p;
    return b;
}

// Finds how many of the threads the memory cap allows. The caller's extra bytes are added to the
// shared and per-worker parts, so its own buffers count against the same cap.
std::int32_t NodeSearch::affordable_workers(std::int32_t n, const SplitTable &table, std::int32_t threads,
                                            double extra_each, double extra_shared) {
    // A worker's scratch is about the same on two workers as on more.
    const SearchBytes b = scratch_bytes(n, table, 2);
    return workers_within_cap(n, table.p, b.shared + extra_shared, b.each + extra_each, threads);
}

// Builds the scratch for nodes of up to n rows. A failure at any step drops all of it, after which
// workers() gives 0 and search must not be called.
bool NodeSearch::allocate(std::int32_t n, const SplitTable &table, std::int32_t workers, Workers touch) {
    if (!allocate_one(scratch_)) return false;
    Scratch &s = *scratch_;
    s.table = table;
    s.workers = std::max(workers, 1);
    s.factors = any_factor(table);
    s.missing = table.nan == NanValues::missing;
    if (s.missing) s.table.criterion = TableCriterion::mixed;
    // Takes the caller's table, not s.table: the criterion there may just have become mixed, which
    // would change the default kinds and the category counts.
    bool ready = s.copy.take(table);
    if (ready) switch (s.table.criterion) {
        case TableCriterion::continuous: ready = s.continuous.allocate(n, table.p, s.workers, touch); break;
        case TableCriterion::categorical:
            ready = s.categorical.allocate(n, table.p, table.categories, s.factors ? s.copy.modes.get() : nullptr,
                                           s.workers);
            break;
        case TableCriterion::mixed: ready = s.mixed.allocate(n, s.copy.vars, s.workers, s.missing); break;
        }
    s.with_surrogates = s.missing || table.surrogates;
    if (ready && s.with_surrogates) {
        ready = s.surrogates.allocate(n, table.p, s.copy.vars.largest_categories(), s.workers);
        // The surrogate search borrows each worker's order buffers instead of having its own, so
        // this must come after the criterion's scratch is allocated.
        for (std::int32_t w = 0; ready && w < s.workers; ++w) s.surrogates.lend(w, s.buffers(w));
    }
    if (!ready) scratch_.reset();
    return ready;
}

double NodeSearch::search_work(std::int32_t m, std::int32_t p) { return node_search_work(m, p); }

std::int32_t NodeSearch::workers() const { return scratch_ ? scratch_->workers : 0; }

// Measures the node and, if split is set, searches it. It needs an earlier successful allocate,
// and the place's rows and workers must lie within what was allocated.
Status NodeSearch::search(const NodeData &node, NodePlace place, VariableOrders &orders, Workers workers, bool split,
                          NodeAnswer &answer) {
    // The sides and surrogates buffers belong to the caller, so their pointers are saved across
    // the reset that clears all other results of the previous node.
    LevelSide *sides = answer.sides;
    SurrogateList *surrogates = answer.surrogates;
    answer = NodeAnswer{};
    answer.sides = sides;
    answer.surrogates = surrogates;
    Scratch &s = *scratch_;
    s.measure(node, place, workers, answer);
    // A stopped measure may have left terms unfilled, so its criterion must not be used to start a
    // search.
    if (workers.stopped()) return Status::cancelled;
    // Without a search the answer holds the node's criterion alone, and searched stays as the
    // reset left it.
    if (!split) return Status::ok;
    answer.searched = true;
    return s.find(node, place, orders, workers, answer);
}

}  // namespace vorn
