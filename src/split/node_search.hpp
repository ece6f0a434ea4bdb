// The one door to the split room. Everything outside it (the library's
// split and surr, the tree engine, and through the engine every front end)
// reaches the split search through a NodeSearch, which has three jobs:
//
//  1. say how much scratch the search of nodes of up to n rows of a table
//     takes on a number of workers (scratch_bytes; affordable_workers), the
//     one account that callers grant workers and report memory by;
//  2. take that scratch (allocate), once for the largest node;
//  3. search one node (search): its criterion and, when asked, its split,
//     given the node's values in the data's order of its rows and each
//     variable's ascending order over them (VariableOrders: the caller's
//     presorted orders, or SortedOrders, which sorts afresh).
//
// A table is a criterion and each variable's kind. Behind the door: the
// fast search that fits them (the continuous filter; category counts with
// the subset search of unordered factors; the mixed search for tables of
// several kinds), the straightforward search wherever the fast one cannot
// show that its answer is the same (values beyond its range, nodes beyond
// its bound's sizes, scratch it cannot have on a node the straightforward
// search answers in about a second), nodes without a candidate, and the
// final pick of the answer: the variable, the threshold, the split
// criterion, the left child's size, the rule that sends exactly the left
// child left (cutpoint and inclusive) or a subset's sides. The answer is
// the straightforward search's, bit for bit, for every number of workers.
//
// Several nodes may be searched at the same time by one NodeSearch when
// their rows are disjoint: a node of m rows at first row f uses rows
// f..f+m-1 of the shared tables, and workers first_worker..first_worker +
// w - 1 (the node's tables those of first_worker).
#ifndef VORN_SPLIT_NODE_SEARCH_HPP
#define VORN_SPLIT_NODE_SEARCH_HPP

#include <cstdint>
#include <memory>

#include "criterion/mixed_criterion.hpp"
#include "criterion/observed_criterion.hpp"
#include "foundation/page_touch.hpp"
#include "foundation/status.hpp"
#include "foundation/worker_threads.hpp"
#include "split/answer.hpp"
#include "split/cut_rule.hpp"
#include "split/variable_orders.hpp"
#include "split/worker_budget.hpp"

namespace vorn {

enum class TableCriterion : std::uint8_t {
    continuous,   // the within sum of squares of every variable
    categorical,  // n times the sum of the category entropies, codes 1..categories
    mixed,        // the mixed criterion (criterion/mixed_criterion.hpp)
};

// The table a NodeSearch searches: p variables of the given kinds. The
// arrays are the caller's and are read by allocate only.
struct SplitTable {
    TableCriterion criterion = TableCriterion::continuous;
    std::int32_t p = 0;
    // The categorical criterion's categories k (the library's kind argument;
    // k <= 0 makes every node criterion NaN).
    std::int32_t categories = 0;
    // Null: every variable is cut along its values (continuous, or codes
    // under the categorical criterion). Otherwise p kinds: continuous under
    // the continuous criterion, ordered or unordered under the categorical
    // one, any under the mixed one.
    const VariableKind *kinds = nullptr;
    // Null, or p flags: an unordered factor split by the prefixes of its
    // level ordering only.
    const std::uint8_t *prefixes_only = nullptr;
    // The mixed criterion's categories of each variable (0 or anything for a
    // continuous one) and weights (>= 0).
    const std::int32_t *variable_categories = nullptr;
    const double *weights = nullptr;
    // Each child keeps at least this many rows (2 for split and surr).
    std::int32_t smallest_child = host_smallest_child;
    // NaN values as missing values (split/missing_values.hpp): a table of any
    // criterion is then searched as a mixed one (weights 1, the categorical
    // criterion's categories for each variable), which is that criterion's
    // own arithmetic, bit for bit, and a split answer comes with its
    // surrogates where the caller gives room for them.
    NanValues nan = NanValues::not_missing;
    // A split answer comes with its surrogates (where the caller gives room)
    // also without missing values, for new rows that miss the split
    // variable: the table is then searched by its own kind's search.
    bool surrogates = false;
};

// What the scratch of a table's search depends on: its criterion and the
// numbers of its kinds of variable (of_table counts them).
struct TableShape {
    TableCriterion criterion = TableCriterion::continuous;
    std::int32_t p = 0, categories = 0;   // categories: the categorical criterion's k
    std::int32_t lanes = 0, slots = 0;    // continuous and categorical variables
    std::int32_t cells = 0;               // the mixed criterion's categories, summed
    std::int32_t largest_categories = 0;  // of a categorical variable, under the mixed criterion
    bool factors = false;                 // an unordered factor
    bool ordering = false;                // a factor that may be split by prefixes (mixed)
    bool missing = false;                 // NaN values missing: searched as a mixed table
    bool surrogates = false;              // surrogates found, with missing values or without

    static TableShape of_table(const SplitTable &table);
};

// Nodes the straightforward search answers in about a second: p^2 n^2 at
// most this (its cost grows as p^2 n^2, about 2e-9 s per unit measured on
// one core).
inline constexpr double largest_fallback_work = 1e9;

// Bytes of scratch: `shared` once, `each` per worker.
struct SearchBytes {
    double shared = 0.0, each = 0.0;
    double total(std::int32_t workers) const { return shared + static_cast<double>(workers) * each; }
};

// Where a node's scratch lies in the shared scratch.
struct NodePlace {
    std::int32_t first_row = 0;
    std::int32_t first_worker = 0;
};

// A column's ascending order as the door's orders give it, for callers that
// sort each variable once and keep the orders (the tree engine's presort).
class ColumnSorter {
public:
    ColumnSorter();
    ~ColumnSorter();
    ColumnSorter(ColumnSorter &&) noexcept;
    ColumnSorter &operator=(ColumnSorter &&) noexcept;

    // For columns of up to n values; false when the scratch cannot be had.
    bool allocate(std::int32_t n);
    static double bytes(std::int32_t n);
    // Its large blocks for their first touch (foundation/page_touch.hpp).
    void touch_later(PageTouch &touch) const;
    // order[r]: the 0-based position of the r-th smallest of the n values,
    // sorted[r] that value; ties in any order.
    void sort(const double *column, std::int32_t n, std::uint32_t *order, double *sorted);

private:
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
};

class NodeSearch {
public:
    NodeSearch();
    ~NodeSearch();
    NodeSearch(NodeSearch &&) noexcept;
    NodeSearch &operator=(NodeSearch &&) noexcept;

    // 1. The scratch of nodes of up to n rows of `table` on `workers`
    // workers, and the workers granted of `threads`: those beyond the first
    // while the whole scratch (with the caller's own, `extra_shared` bytes
    // and `extra_each` per worker) stays within the cap of
    // worker_budget.hpp, six tables of the n x p doubles.
    static SearchBytes scratch_bytes(std::int32_t n, const SplitTable &table, std::int32_t workers);
    static SearchBytes scratch_bytes(std::int32_t n, const TableShape &shape, std::int32_t workers);
    static std::int32_t affordable_workers(std::int32_t n, const SplitTable &table, std::int32_t threads,
                                           double extra_each = 0.0, double extra_shared = 0.0);
    // The work of one search of a node of m rows and p variables, in passes
    // over one value, for granting it workers (Workers::for_work).
    static double search_work(std::int32_t m, std::int32_t p);

    // 2. Takes the scratch (large tables first touched on `touch`); false,
    // holding nothing, when it cannot be had.
    bool allocate(std::int32_t n, const SplitTable &table, std::int32_t workers, Workers touch = {});
    std::int32_t workers() const;

    // 3. One node of n >= 1 rows (at most allocate's) of p >= 1 variables:
    // its criterion, and with `split` its answer, on `workers` (their
    // scratch from place.first_worker), polling their cancellation. Anything
    // but ok leaves the answer unfinished: out_of_memory (scratch a fallback
    // needs on a node too large for the straightforward search), cancelled.
    // `answer.sides` is the caller's room for a subset split's sides, and
    // with missing values `answer.surrogates` for a split's surrogates (its
    // categories those of the table's largest categorical variable).
    Status search(const NodeData &node, NodePlace place, VariableOrders &orders, Workers workers, bool split,
                  NodeAnswer &answer);

private:
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
};

// The work of the library's split and surr for hosts that can stop a long
// call (the R package's registered wrappers): the same answer, the same
// bits, a node on its own through this door, and `cancellation` polled
// between units of work. Reads n, p and the kind once each; anything but ok
// (a refused or a stopped search) leaves all three results as the host set
// them. The threads come from VORN_THREADS, as many as their scratch allows.
Status answer_host(const double *data, const std::int32_t *n, const std::int32_t *p, const std::int32_t *kind,
                   double *threshold, std::int32_t *variable, double *criterion, Cancellation *cancellation);

}  // namespace vorn

#endif
