// Continuous criterion: filter every cut by its approximate criterion and
// rigorous bound, then evaluate with the literal arithmetic only the cuts
// whose interval can still hold the minimum.
//
// Why the answer is the straightforward search's: every cut's interval holds
// its literal criterion c, so U = min(g, every hi) is at least the minimum M*
// of g and all c. A cut with c = M* has lo <= M* <= U and is evaluated; a
// skipped cut has c >= lo > U >= M* and cannot tie it. The strict sweep over
// the evaluated cuts in (variable, L) order from g then picks the first cut
// attaining M*, as the straightforward search's two strict stages do. Ties are
// common (mirror images, identical columns), hence lo <= U and not lo < U.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "split/filtered_continuous.hpp"

#include "foundation/one_based.hpp"
#include "split/growing_array.hpp"
#include "split/vector_clones.hpp"
#include "vorn.h"

namespace vorn {

namespace {

struct Candidate {
    std::int32_t variable;
    std::int32_t left;
    double lo;
};

struct Evaluated {
    std::int32_t variable;
    std::int32_t left;
    double criterion;
    double threshold;
};

struct VariableGroup {
    std::int32_t variable;
    std::size_t begin, end;  // its candidates, in increasing L
    double lowest;           // their smallest lo
};

// Phase 1: every variable's cuts through the filter. Candidates come out in
// (variable, L) order; U is the smallest hi seen, started at g. Built also for
// wider vector units where the processor has them: the approximation's sums
// are written with explicit accumulators, so their order, and every result,
// is the same on either path.
VORN_VECTOR_CLONES
bool filter_cuts(const double *data, double g, ContinuousScratch &s,
                 GrowingArray<Candidate> &candidates, double &bound, FastSplitStats &stats) {
    const std::int32_t n = s.node.n, p = s.node.p, group = s.passes.group;
    double u = g;
    for (std::int32_t j0 = 0; j0 < p; j0 += group) {
        const std::int32_t count = std::min(group, p - j0);
        for (std::int32_t k = 0; k < count; ++k)
            ascending_order(data + static_cast<std::size_t>(j0 + k) * static_cast<std::size_t>(n),
                            s.sort, order_of(s.passes, k), sorted_of(s.passes, k));
        panel_passes(s.node, s.passes, count);
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t j = j0 + k;
            const std::size_t first = candidates.size;
            stats.admissible_cuts +=
                visit_cuts(s.node, s.passes, k, &u, [&](const CutEstimate &cut) {
                    if (cut.hi < u) u = cut.hi;
                    if (cut.lo <= u) candidates.push({j, cut.left, cut.lo});
                });
            if (candidates.failed) return false;
            std::size_t kept = first;
            for (std::size_t i = first; i < candidates.size; ++i)
                if (candidates[i].lo <= u) candidates[kept++] = candidates[i];
            candidates.size = kept;
            // The cuts came in decreasing L.
            std::reverse(candidates.items + first, candidates.items + kept);
        }
    }
    bound = u;
    return true;
}

// The variables that keep candidates under the final U, by their smallest lo.
bool group_candidates(GrowingArray<Candidate> &candidates, double u,
                      GrowingArray<VariableGroup> &groups) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < candidates.size; ++i)
        if (candidates[i].lo <= u) candidates[kept++] = candidates[i];
    candidates.size = kept;
    for (std::size_t i = 0; i < candidates.size;) {
        VariableGroup group{candidates[i].variable, i, i, candidates[i].lo};
        while (group.end < candidates.size && candidates[group.end].variable == group.variable) {
            group.lowest = std::min(group.lowest, candidates[group.end].lo);
            ++group.end;
        }
        groups.push(group);
        i = group.end;
    }
    std::sort(groups.items, groups.items + groups.size,
              [](const VariableGroup &a, const VariableGroup &b) {
                  return a.lowest < b.lowest || (a.lowest == b.lowest && a.variable < b.variable);
              });
    return !groups.failed;
}

// The index sort's order of one variable, 0-based, into `index`. Values that
// all differ have one ascending order only, which the radix sort finds
// sooner; the index sort runs only where equal values leave the order of
// ties to it.
void index_sort_order(const double *values, std::int32_t n, ContinuousScratch &s,
                      std::uint32_t *index) {
    double *sorted = s.passes.sorted;  // the filter's sorted values are no longer needed
    ascending_order(values, s.sort, index, sorted);
    bool distinct = true;
    for (std::int32_t r = 1; r < n && distinct; ++r) distinct = sorted[r - 1] < sorted[r];
    if (distinct) return;
    indexx(static_cast<std::uint32_t>(n), one_based(values), one_based(index));
    for (std::int32_t r = 0; r < n; ++r) --index[r];
}

// Phase 2: the literal split criterion, crit of the left child then of the
// right, over the variables in the index sort's order of the split variable.
bool verify_candidates(const double *data, double u, ContinuousScratch &s,
                       const GrowingArray<Candidate> &candidates,
                       const GrowingArray<VariableGroup> &groups,
                       GrowingArray<Evaluated> &evaluated) {
    const std::int32_t n = s.node.n, p = s.node.p;
    const auto rows = static_cast<std::size_t>(n), columns = static_cast<std::size_t>(p);
    double **table = s.table;
    std::uint32_t *index = s.passes.orders;  // the filter's orders are no longer needed
    double *cells = s.node.y;  // the shifted table is no longer needed
    double best = u;
    for (std::size_t g = 0; g < groups.size; ++g) {
        const VariableGroup &group = groups[g];
        if (group.lowest > best) break;
        const auto j = static_cast<std::size_t>(group.variable);
        index_sort_order(data + j * rows, n, s, index);
        for (std::size_t v = 0; v < columns; ++v) {
            double *row = cells + v * rows;
            const double *column = data + v * rows;
            for (std::size_t r = 0; r < rows; ++r) row[r] = column[index[r]];
            table[v] = row;
        }
        for (std::size_t i = group.begin; i < group.end; ++i) {
            const Candidate &cut = candidates[i];
            if (cut.lo > best) continue;
            const double left = crit(table, 1, cut.left, p, 0, n);
            const double right = crit(table, cut.left + 1, n, p, 0, n);
            const double c = left + right;
            const double *split_row = table[j];
            const double threshold = (split_row[cut.left - 1] + split_row[cut.left]) * 0.5;
            evaluated.push({cut.variable, cut.left, c, threshold});
            if (c < best) best = c;
        }
    }
    return !evaluated.failed;
}

}  // namespace

ContinuousScratch::~ContinuousScratch() {
    std::free(table);
    release_pass_scratch(passes);
    release_value_order(sort);
    release_shifted_node(node);
}

bool ContinuousScratch::allocate(std::int32_t n, std::int32_t p) {
    const auto columns = static_cast<std::size_t>(p);
    // The sort borrows the passes' line buffer, which is idle while a
    // group's variables are sorted.
    if (!allocate_shifted_node(node, n, p) || !allocate_pass_scratch(passes, node, pass_group(p)) ||
        !allocate_value_order(sort, n, passes.lines))
        return false;
    table = static_cast<double **>(std::malloc(columns * sizeof(double *)));
    return table != nullptr;
}

bool filtered_continuous_split(const double *data, double g, ContinuousScratch &scratch,
                               SplitAnswer &answer, FastSplitStats &stats) {
    const std::int32_t n = scratch.node.n;
    if (!fill_shifted_node(data, scratch.node)) return false;
    GrowingArray<Candidate> candidates;
    double u = g;
    if (!filter_cuts(data, g, scratch, candidates, u, stats)) return false;
    GrowingArray<VariableGroup> groups;
    if (!group_candidates(candidates, u, groups)) return false;
    stats.candidates = static_cast<std::int64_t>(candidates.size);
    GrowingArray<Evaluated> evaluated;
    if (!verify_candidates(data, u, scratch, candidates, groups, evaluated)) return false;
    stats.exact_evaluations = static_cast<std::int64_t>(evaluated.size);

    // The strict sweep in (variable, L) order from g.
    std::sort(evaluated.items, evaluated.items + evaluated.size,
              [](const Evaluated &a, const Evaluated &b) {
                  return a.variable < b.variable || (a.variable == b.variable && a.left < b.left);
              });
    double best = g;
    const Evaluated *taken = nullptr;
    for (std::size_t i = 0; i < evaluated.size; ++i)
        if (best > evaluated[i].criterion) {
            best = evaluated[i].criterion;
            taken = &evaluated[i];
        }
    if (taken != nullptr) {
        answer.variable = taken->variable + 1;
        answer.threshold = taken->threshold;
        answer.criterion = taken->criterion;
        return true;
    }
    double threshold;
    if (!default_threshold(data, n, threshold, scratch.passes.orders)) return false;
    answer.variable = 1;
    answer.threshold = threshold;
    answer.criterion = g;
    return true;
}

}  // namespace vorn
