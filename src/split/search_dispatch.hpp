// The production best-split search: the straightforward search's answer, bit
// for bit, found by the search that fits the criterion kind and the data.
#ifndef VORN_SPLIT_SEARCH_DISPATCH_HPP
#define VORN_SPLIT_SEARCH_DISPATCH_HPP

#include <cstdint>

#include "foundation/cancellation.hpp"
#include "foundation/worker_threads.hpp"
#include "split/answer.hpp"
#include "split/cut_rule.hpp"

namespace vorn {

struct SearchOptions {
    std::int32_t smallest_child = host_smallest_child;
    std::int32_t threads = 1;  // at most; the answer is the same for every count
    // Polled between units of work; null: the search is never stopped.
    Cancellation *cancellation = nullptr;
    // Work each worker beyond the first must have (worker_threads.hpp).
    double worker_work = default_worker_work;
};

// Nodes the straightforward search answers in about a second: p^2 n^2 at
// most this (its cost grows as p^2 n^2, about 2e-9 s per unit measured on
// one core).
inline constexpr double largest_fallback_work = 1e9;

// The workers a search of an n x p node of this kind is granted of
// `threads`: the extra ones while their scratch stays within the budget of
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
