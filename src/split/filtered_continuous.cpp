// Continuous criterion: filter every cut by its approximate criterion and
// rigorous bound, then evaluate with the literal arithmetic only the cuts
// whose interval can still hold the minimum.
//
// Why the answer is the straightforward search's: every cut's interval holds
// its literal criterion c in filter units, c' = c 2^(2s), exact and
// increasing in c (filter_units.hpp), so U = min(g', every hi) is at least
// the minimum M*' of g' and all c'. A cut with c = M* has lo <= M*' <= U and
// is evaluated; a skipped cut has c' >= lo > U >= M*' and cannot tie it. The
// strict sweep over the evaluated cuts in (variable, L) order from g then
// picks the first cut attaining M*, as the straightforward search's two
// strict stages do. Ties are common (mirror images, identical columns), hence
// lo <= U and not lo < U. None of this depends on which worker scored which
// cut.
#include "split/filtered_continuous.hpp"

#include <algorithm>

#include "split/candidate_verification.hpp"
#include "foundation/scratch_array.hpp"
#include "split/cut_filter.hpp"

namespace vorn {

bool filtered_continuous_split(const NodeData &node, double g, VariableOrders &orders,
                               const ContinuousWorkspace &work, std::int32_t smallest_child, SplitAnswer &answer,
                               SearchStats &stats) {
    const auto failed = [&] {
        return not_answered(answer, work.workers.stopped() ? Status::cancelled : Status::out_of_memory);
    };
    ShiftedNode shifted = work.shifted;
    switch (fill_shifted_node(node.columns, shifted, work.workers)) {
    case ShiftOutcome::filled: break;
    case ShiftOutcome::constant:
        // No two values to cut between, whatever their magnitude.
        answer = no_cut_answer(g, default_threshold(node.column(0), node.n, work.index));
        return true;
    case ShiftOutcome::beyond_guard: return not_answered(answer, Status::ok);
    case ShiftOutcome::out_of_memory: return failed();
    }
    ScratchArray<VariableCandidates> by_variable;
    if (!by_variable.allocate(static_cast<std::size_t>(node.p))) return failed();
    double ceiling = shifted.units.criterion(g);
    if (!filter_cuts(shifted, ceiling, orders, work, smallest_child, by_variable.get(), ceiling, stats))
        return failed();
    for (std::int32_t j = 0; j < node.p; ++j)
        stats.candidates += static_cast<std::int64_t>(by_variable[j].cuts.size);

    GrowingArray<ScoredCut> scored;
    if (!verify_candidates(node, ceiling, shifted.units, orders, work, by_variable.get(), scored))
        return failed();
    stats.exact_evaluations += static_cast<std::int64_t>(scored.size);
    std::sort(scored.items, scored.items + scored.size, [](const ScoredCut &a, const ScoredCut &b) {
        return a.variable < b.variable || (a.variable == b.variable && a.left < b.left);
    });
    const ScoredCut *taken = first_strict_minimum(scored.items, scored.size, g);
    answer = taken != nullptr ? answer_for(*taken)
                              : no_cut_answer(g, default_threshold(node.column(0), node.n, work.index));
    return true;
}

}  // namespace vorn
