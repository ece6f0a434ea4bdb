// The library's best-split search of a node on its own (split and surr):
// the split door over freshly sorted orders, on as many workers as the work
// keeps busy and their scratch allows.
#ifndef VORN_SPLIT_SEARCH_DISPATCH_HPP
#define VORN_SPLIT_SEARCH_DISPATCH_HPP

#include <cstdint>

#include "foundation/cancellation.hpp"
#include "foundation/worker_threads.hpp"
#include "split/answer.hpp"
#include "split/cut_rule.hpp"
#include "split/node_search.hpp"

namespace vorn {

struct SearchOptions {
    std::int32_t smallest_child = host_smallest_child;
    std::int32_t threads = 1;  // at most; the answer is the same for every count
    // Polled between units of work; null: the search is never stopped.
    Cancellation *cancellation = nullptr;
    // Work each worker beyond the first must have (worker_threads.hpp).
    double worker_work = default_worker_work;
};

// The table of split and surr: kind 0 the continuous criterion, any other
// value the categorical criterion with that many categories, every variable
// cut along its values.
SplitTable host_table(std::int32_t p, std::int32_t kind, std::int32_t smallest_child = host_smallest_child);

// The workers a search of an n x p node of this kind is granted of
// `threads`: the extra ones while the whole scratch stays within the cap of
// worker_budget.hpp, as the tree engine grants its own.
std::int32_t granted_workers(std::int32_t n, std::int32_t p, std::int32_t kind, std::int32_t threads);

// Runs on as many of options.threads workers as the work keeps busy, or on
// fewer, down to one, while their scratch cannot be had. Refused, writing
// nothing, only when scratch cannot be had: the fast search's on one
// worker, on a node larger than the straightforward search answers in about
// a second, or the straightforward search's own; or stopped (status
// cancelled) by options.cancellation. Data the fast search declines (values
// where the literal arithmetic might overflow) are answered by the
// straightforward search at any size.
SplitAnswer fast_split(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                       SearchStats *stats = nullptr, SearchOptions options = {});

}  // namespace vorn

#endif
