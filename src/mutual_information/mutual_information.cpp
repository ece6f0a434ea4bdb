// Pairwise mutual information of categorical variables, in nats, with each
// variable's entropy on the diagonal.
//
// The value of a pair is fixed, bit for bit, by the method's own arithmetic:
// every share is the double that c additions of w = 1.0 / n give, a cell takes
// part only when its joint share and both marginal shares exceed 1e-5, each
// term is J * log(J / (A * B)) with A * B formed first, and the terms are
// added from +0.0 in ascending (a, b) order. The work is arranged so that the
// same doubles come out more cheaply:
//  - the double after c additions depends on c alone, so the counts are kept
//    as integers and looked up in a table of the repeated-addition doubles,
//    built once per call by the same additions;
//  - that table grows monotonically (each addition of w > 0 rounds to a value
//    no smaller), so "share > 1e-5" is "count >= least" for one least count,
//    and a joint count never exceeds either marginal count: a cell whose joint
//    share passes the threshold has both marginal shares passing too;
//  - a variable's marginal counts are the same in every pair, so they are
//    gathered once per variable, as its ascending list of categories present;
//  - empty cells add nothing, so only cells at present categories are visited,
//    still in ascending (a, b) order;
//  - joint counts are integers, so any exact way of counting serves: a table
//    of counts, sorted pair keys, or, for few categories, the common bits of
//    two indicator masks, the last row and column of the pair's counts then
//    following from the marginal counts by subtraction.
#include "mutual_information/mutual_information.hpp"

#include <cstddef>
#include <cstdint>

#include "foundation/scratch_block.hpp"
#include "mutual_information/category_codes.hpp"
#include "mutual_information/category_levels.hpp"
#include "mutual_information/common_bits.hpp"
#include "mutual_information/counting_plan.hpp"
#include "mutual_information/indicator_masks.hpp"
#include "mutual_information/pair_table.hpp"
#include "mutual_information/share_terms.hpp"
#include "mutual_information/sorted_keys.hpp"
#include "vorn.h"

namespace vorn {

namespace {

// All the scratch of one call, allocated in member order and released by the
// members' destructors; the ways of counting that the plan leaves out
// allocate nothing. A missing block means the call is refused.
template <typename Code>
struct CallScratch {
    CallScratch(const CountingPlan &plan, std::int32_t p, std::int32_t n, std::uint32_t width)
        : shares(n), codes(std::size_t(n) * std::size_t(p)),
          levels(std::size_t(p), plan.most_levels, width, plan.levels_by_counting),
          table(plan.table, width), keys(plan.keys, n),
          masks(plan.masks, n, std::size_t(p), plan.most_levels) {}

    bool missing() const {
        return shares.missing() || codes.missing() || levels.missing() || table.missing() ||
               keys.missing() || masks.missing();
    }

    CountShares shares;
    ScratchBlock<Code> codes;  // zero-based categories, column-major n x p
    LevelLists<Code> levels;
    PairTable<Code> table;
    SortedKeys<Code> keys;     // lent to the level listing first, then the pairs'
    IndicatorMasks<Code> masks;
};

// The joint table of a variable with itself holds its marginal counts on the
// diagonal and nothing elsewhere.
double own_information(const Levels &own, const CountShares &shares) {
    TermSum sum{shares.table()};
    for (std::size_t x = 0; x < own.size; ++x)
        if (shares.passes(own.count[x])) sum.add(own.count[x], own.count[x], own.count[x]);
    return sum.sum;
}

// Element (j, i) first, then (i, j); on the diagonal both are one element.
void write_pair(double *result, std::int32_t p, std::int32_t i, std::int32_t j, double value) {
    const auto size = std::size_t(p);
    result[std::size_t(j) + std::size_t(i) * size] = value;
    result[std::size_t(i) + std::size_t(j) * size] = value;
}

template <typename Code>
double pair_information(CallScratch<Code> &s, PairMethod method, std::int32_t i, std::int32_t j,
                        std::int32_t n, bool popcount_instruction) {
    const VariablePair<Code> pair{s.codes.get() + std::size_t(i) * std::size_t(n),
                                  s.codes.get() + std::size_t(j) * std::size_t(n), n,
                                  s.levels.of(i), s.levels.of(j)};
    switch (method) {
    case PairMethod::masks: return s.masks.pair(i, j, s.levels, s.shares, popcount_instruction);
    case PairMethod::table: return s.table.pair(pair, s.shares);
    case PairMethod::sorted_keys: return s.keys.pair(pair, s.shares);
    }
    return 0.0;
}

template <typename Code>
Status fill_matrix(CallScratch<Code> &s, const CountingPlan &plan, JointCounting counting, std::int32_t p,
                   std::int32_t n, double *result, Cancellation *cancellation) {
    const bool popcount_instruction = has_popcount_instruction();
    for (std::int32_t i = 0; i < p; ++i) {
        write_pair(result, p, i, i, own_information(s.levels.of(i), s.shares));
        for (std::int32_t j = i + 1; j < p; ++j) {
            if (stop_requested(cancellation)) return Status::cancelled;
            const PairMethod method = pair_method(plan, counting, s.levels.of(i).size,
                                                  s.levels.of(j).size, popcount_instruction);
            write_pair(result, p, i, j, pair_information(s, method, i, j, n, popcount_instruction));
        }
    }
    return Status::ok;
}

template <typename Code>
Status compute(const double *data, std::int32_t p, std::int32_t n, std::uint32_t width, double *result,
               JointCounting counting, Cancellation *cancellation) {
    const CountingPlan plan = plan_counting(p, n, width, counting);
    CallScratch<Code> s(plan, p, n, width);
    if (s.missing()) return Status::out_of_memory;
    read_categories(data, std::size_t(n) * std::size_t(p), s.codes.get());
    s.levels.list(s.codes.get(), p, n, s.keys.keys());
    if (plan.masks) s.masks.build(s.codes.get(), p, n, s.levels);
    return fill_matrix(s, plan, counting, p, n, result, cancellation);
}

}  // namespace

Status mutual_information(const double *data, std::int32_t p, std::int32_t n, std::int32_t k, double *result,
                          JointCounting counting, Cancellation *cancellation) {
    if (p <= 0) return Status::ok;
    const auto variables = static_cast<std::size_t>(p);
    if (n <= 0) {
        // No observation: no share passes the threshold, every sum stays +0.0.
        for (std::size_t index = 0; index < variables * variables; ++index) result[index] = 0.0;
        return Status::ok;
    }
    // Every code is checked before anything is written, so that a refused call
    // leaves the host's result as it was. k <= 0 leaves no code in range.
    const std::uint32_t width = largest_code(data, std::size_t(n) * variables, k);
    if (width == 0) return Status::invalid_input;
    if (width <= 1u << 8) return compute<std::uint8_t>(data, p, n, width, result, counting, cancellation);
    if (width <= 1u << 16) return compute<std::uint16_t>(data, p, n, width, result, counting, cancellation);
    return compute<std::uint32_t>(data, p, n, width, result, counting, cancellation);
}

}  // namespace vorn

extern "C" void im(const double *data, const int32_t *p, const int32_t *n, const int32_t *k,
                   double *result) {
    vorn::mutual_information(data, *p, *n, *k, result);
}
