// What a best-split search answers for one node, and the searches that give it.
#ifndef VORN_SPLIT_SPLIT_ANSWER_HPP
#define VORN_SPLIT_SPLIT_ANSWER_HPP

#include <cstdint>

namespace vorn {

struct SplitAnswer {
    double threshold = 0.0;
    std::int32_t variable = 1;
    double criterion = 0.0;
    // A refused call (scratch tables that cannot be allocated) writes no result.
    bool refused = false;
};

// The straightforward search, step for step: every admissible cut scored by
// two full node-criterion evaluations. The reference for every faster search.
SplitAnswer reference_split(const double *data, std::int32_t n, std::int32_t p,
                            std::int32_t kind);

}  // namespace vorn

#endif
