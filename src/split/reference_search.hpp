// The straightforward best-split search, the reference that every faster
// search reproduces bit for bit.
#ifndef VORN_SPLIT_REFERENCE_SEARCH_HPP
#define VORN_SPLIT_REFERENCE_SEARCH_HPP

#include <cstdint>

#include "foundation/cancellation.hpp"
#include "split/answer.hpp"
#include "split/cut_rule.hpp"

namespace vorn {

// Every admissible cut scored by two full node-criterion evaluations. With
// smallest_child = 2 this is the host's split; the tree engine asks for
// larger children. Refused, writing nothing, when scratch cannot be had, or
// stopped (status cancelled) when `cancellation` asks between two cuts.
SplitAnswer reference_split(const double *data, std::int32_t n, std::int32_t p, std::int32_t kind,
                            std::int32_t smallest_child = host_smallest_child,
                            Cancellation *cancellation = nullptr);

}  // namespace vorn

#endif
