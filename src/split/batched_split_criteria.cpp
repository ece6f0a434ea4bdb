// How the literal arithmetic is shared among cuts. For one variable the
// literal value of a child at positions a..b is the two-pass variance: the
// sum T from 0.0 over x_a, ..., x_b in ascending order, m = T / N, then E and
// Q from 0.0 over s = x - m (E += s, Q += s * s) in ascending order, and
// var = (Q - (E * E) / N) / D. A cut at L has its left child at 1..L and its
// right child at L + 1..n, so in one ascending sweep over a row every position
// belongs to exactly one child of each cut, the left one first.
//
// Each cut is a lane of a vector of four doubles. Its accumulators run over
// its left child; where the sweep passes the cut, the lane's values are kept
// as the left child's and the lane restarts from 0.0 (in the second pass also
// from the right child's mean) for the right child. Every lane thus performs,
// with element-wise operations only, exactly the scalar operations of the
// literal computation in their order; no lane ever idles, so nothing is
// masked and no neutral zero is ever added. In the first pass the stretch
// before a lane set's first cut, the same for all its lanes, is summed once as a
// scalar. The p terms of a child are then added by criterion_from_terms,
// crit's own final step.
#include "split/batched_split_criteria.hpp"

#include <algorithm>
#include <type_traits>

#include "criterion/node_criterion.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/worker_threads.hpp"
#include "split/lane_vectors.hpp"
#include "split/vector_clones.hpp"

namespace vorn {

namespace {

// A block of positions of one row stays in the first-level cache while every
// lane set of an item sweeps over it.
constexpr std::int32_t block_positions = 2048;
constexpr std::size_t most_sets_per_item = 4;

// N and D of the child at positions start..end, formed as avevar forms them.
double child_count(std::uint32_t start, std::uint32_t end) { return static_cast<double>(end - start + 1u); }
double child_dof(std::uint32_t start, std::uint32_t end) { return static_cast<double>(end - start); }

// 4 V cuts over one row, left sizes ascending: the lanes' running sums (first
// pass) or means and sums of deviations (second pass), and what each lane
// kept of its left child. Lanes go in vectors of type Wide (lanes8 where the
// processor adds eight lanes in one instruction, lanes4 elsewhere), of four
// for a set of four; every lane is its own cut, so the grouping changes no
// bit.
template <int V, typename Wide>
struct LaneSet {
    using Vec = std::conditional_t<V == 1, lanes4, Wide>;
    static constexpr int width = sizeof(Vec) / sizeof(double);
    static constexpr int lanes = 4 * V;
    static constexpr int vectors = lanes / width;
    std::int32_t left[lanes];
    int passed = 0;  // lanes whose cut the sweep has passed
    std::int32_t start = 0;  // where the sweep begins for this lane set
    Vec t[vectors], mean[vectors], e[vectors], q[vectors];
    double left_t[lanes], left_e[lanes], left_q[lanes], right_mean[lanes];
};

template <int V, typename Wide>
void add_sums(LaneSet<V, Wide> &set, const double *row, std::int32_t from, std::int32_t to) {
    using Vec = typename LaneSet<V, Wide>::Vec;
    constexpr int vectors = LaneSet<V, Wide>::vectors;
    Vec t[vectors];
    for (int i = 0; i < vectors; ++i) t[i] = set.t[i];
    for (std::int32_t r = from; r < to; ++r) {
        Vec x;
        broadcast(x, row[r]);
#pragma GCC unroll 4
        for (int i = 0; i < vectors; ++i) t[i] += x;
    }
    for (int i = 0; i < vectors; ++i) set.t[i] = t[i];
}

template <int V, typename Wide>
void add_deviations(LaneSet<V, Wide> &set, const double *row, std::int32_t from, std::int32_t to) {
    using Vec = typename LaneSet<V, Wide>::Vec;
    constexpr int vectors = LaneSet<V, Wide>::vectors;
    Vec e[vectors], q[vectors];
    for (int i = 0; i < vectors; ++i) e[i] = set.e[i], q[i] = set.q[i];
    for (std::int32_t r = from; r < to; ++r) {
        Vec x;
        broadcast(x, row[r]);
#pragma GCC unroll 4
        for (int i = 0; i < vectors; ++i) {
            const Vec s = x - set.mean[i];
            e[i] += s;
            q[i] += s * s;
        }
    }
    for (int i = 0; i < vectors; ++i) set.e[i] = e[i], set.q[i] = q[i];
}

// Positions from..to-1 of the row through one pass: `add` over the stretches
// between the lane set's cuts, `turn` for each lane whose cut lies in the block.
template <int V, typename Wide, typename Add, typename Turn>
void sweep_block(LaneSet<V, Wide> &set, std::int32_t from, std::int32_t to, Add add, Turn turn) {
    while (set.passed < LaneSet<V, Wide>::lanes && set.left[set.passed] <= to) {
        const std::int32_t cut = set.left[set.passed];
        add(from, cut);
        from = cut;
        turn(set.passed++);
    }
    add(from, to);
}

template <int V, typename Wide, typename Add, typename Turn>
void sweep_row(const double *row, std::int32_t n, LaneSet<V, Wide> *sets, std::size_t count, Add add,
               Turn turn) {
    for (std::int32_t from = 0; from < n; from += block_positions) {
        const std::int32_t to = std::min(n, from + block_positions);
        for (std::size_t k = 0; k < count; ++k)
            if (sets[k].start < to)
                sweep_block(sets[k], std::max(from, sets[k].start), to,
                            [&](std::int32_t a, std::int32_t b) { add(sets[k], row, a, b); },
                            [&](int lane) { turn(sets[k], lane); });
    }
}

// After the first pass: each lane's two means, the left one in the lane.
template <int V, typename Wide>
void start_deviations(LaneSet<V, Wide> &set, std::int32_t n) {
    for (int k = 0; k < LaneSet<V, Wide>::lanes; ++k) {
        const auto L = static_cast<std::uint32_t>(set.left[k]);
        const double right_t = lane_of(set.t[k / set.width], k % set.width);
        set_lane(set.mean[k / set.width], k % set.width, set.left_t[k] / child_count(1u, L));
        set.right_mean[k] = right_t / child_count(L + 1u, static_cast<std::uint32_t>(n));
    }
    for (int i = 0; i < set.vectors; ++i) set.e[i] = typename LaneSet<V, Wide>::Vec{}, set.q[i] = typename LaneSet<V, Wide>::Vec{};
    set.passed = 0;
    set.start = 0;
}

// One row's variance of both children of every lane of the sets.
template <int V, typename Wide>
void sweep_variable(const double *row, std::int32_t n, LaneSet<V, Wide> *sets, std::size_t count) {
    // Up to a lane set's first cut every lane of it holds the same sum, that of
    // the row's leading values from 0.0 in ascending order: one scalar sum,
    // taken up by each lane set (in increasing order of their cuts) at its first
    // cut, serves them all.
    double leading = 0.0;
    std::int32_t summed = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t first = sets[k].left[0];
        for (; summed < first; ++summed) leading += row[summed];
        for (int i = 0; i < LaneSet<V, Wide>::vectors; ++i) broadcast(sets[k].t[i], leading);
        sets[k].passed = 0;
        sets[k].start = first;
    }
    sweep_row(row, n, sets, count, add_sums<V, Wide>, [](LaneSet<V, Wide> &set, int k) {
        set.left_t[k] = lane_of(set.t[k / set.width], k % set.width);
        set_lane(set.t[k / set.width], k % set.width, 0.0);
    });
    for (std::size_t k = 0; k < count; ++k) start_deviations(sets[k], n);
    sweep_row(row, n, sets, count, add_deviations<V, Wide>, [](LaneSet<V, Wide> &set, int k) {
        set.left_e[k] = lane_of(set.e[k / set.width], k % set.width);
        set.left_q[k] = lane_of(set.q[k / set.width], k % set.width);
        set_lane(set.e[k / set.width], k % set.width, 0.0);
        set_lane(set.q[k / set.width], k % set.width, 0.0);
        set_lane(set.mean[k / set.width], k % set.width, set.right_mean[k]);
    });
}

double variance(double e, double q, double count, double dof) { return (q - (e * e) / count) / dof; }

// What the items share: the batch, how its cuts fill lane sets, and the terms
// (cut k's variance of variable v at k p + v) the items fill.
struct Batch {
    double *const *table;
    std::int32_t n, p;
    const std::int32_t *lefts;
    std::size_t count;
    int vectors;                 // V of every lane set
    std::size_t sets_per_item;
    double *left_terms, *right_terms;
};

// Item = one variable and a run of consecutive lane sets.
template <int V, typename Wide>
void evaluate_item(const Batch &b, std::size_t item) {
    constexpr int lanes = LaneSet<V, Wide>::lanes;
    const auto p = static_cast<std::size_t>(b.p);
    const std::size_t v = item % p, first = item / p * b.sets_per_item;
    const std::size_t total = (b.count + lanes - 1) / lanes;
    const std::size_t count = std::min(b.sets_per_item, total - first);
    LaneSet<V, Wide> sets[most_sets_per_item];
    for (std::size_t k = 0; k < count; ++k)
        for (int lane = 0; lane < lanes; ++lane)
            sets[k].left[lane] = b.lefts[std::min((first + k) * lanes + lane, b.count - 1)];
    sweep_variable(b.table[v], b.n, sets, count);
    const auto n = static_cast<std::uint32_t>(b.n);
    for (std::size_t k = 0; k < count; ++k)
        for (int lane = 0; lane < lanes; ++lane) {
            const std::size_t cut = (first + k) * lanes + static_cast<std::size_t>(lane);
            if (cut >= b.count) break;
            const LaneSet<V, Wide> &set = sets[k];
            const auto L = static_cast<std::uint32_t>(set.left[lane]);
            b.left_terms[cut * p + v] = variance(set.left_e[lane], set.left_q[lane], child_count(1u, L), child_dof(1u, L));
            b.right_terms[cut * p + v] = variance(lane_of(set.e[lane / set.width], lane % set.width),
                                                  lane_of(set.q[lane / set.width], lane % set.width),
                                                  child_count(L + 1u, n), child_dof(L + 1u, n));
        }
}

template <typename Wide>
void evaluate_with(const Batch &b, std::size_t item) {
    switch (b.vectors) {
    case 1: evaluate_item<1, Wide>(b, item); break;
    case 2: evaluate_item<2, Wide>(b, item); break;
    default: evaluate_item<4, Wide>(b, item); break;
    }
}

// Built for each instruction set (vector_clones.hpp); the operations are
// element-wise, so every build gives the same bits.
VORN_VECTOR_CLONES
void evaluate_narrow(const Batch &b, std::size_t item) { evaluate_with<lanes4>(b, item); }

#if VORN_WIDE_VECTORS
VORN_WIDE_TARGET
void evaluate_wide(const Batch &b, std::size_t item) { evaluate_with<lanes8>(b, item); }
#endif

}  // namespace

bool batched_split_criteria(double *const *table, std::int32_t n, std::int32_t p,
                            const std::int32_t *lefts, std::size_t count, Workers workers,
                            double *criteria) {
    if (count == 0) return true;
    const auto variables = static_cast<std::size_t>(p);
    ScratchBlock<double> left_terms, right_terms;
    if (!left_terms.allocate(count * variables) || !right_terms.allocate(count * variables)) return false;
    const int vectors = count <= 4 ? 1 : count <= 8 ? 2 : 4;
    const std::size_t sets = (count + 4 * vectors - 1) / (4 * vectors);
    // Enough items for two per worker where the batch allows, otherwise the
    // most sets an item sweeps together.
    const std::size_t wanted = 2 * static_cast<std::size_t>(workers.count);
    const std::size_t per_item =
        std::clamp<std::size_t>(sets * variables / wanted, 1, std::min(sets, most_sets_per_item));
    const Batch batch{table, n, p, lefts, count, vectors, per_item, left_terms.get(), right_terms.get()};
    const std::size_t items = variables * ((sets + per_item - 1) / per_item);
    [[maybe_unused]] const bool wide = wide_vectors_available();
    if (!share_work(items, workers, [&](std::size_t item, std::int32_t) {
#if VORN_WIDE_VECTORS
            if (wide) {
                evaluate_wide(batch, item);
                return;
            }
#endif
            evaluate_narrow(batch, item);
        }))
        return false;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t L = lefts[k];
        criteria[k] = criterion_from_terms(left_terms.get() + k * variables, 1, L, p, 0, n) +
                      criterion_from_terms(right_terms.get() + k * variables, L + 1, n, p, 0, n);
    }
    return true;
}

}  // namespace vorn
