#include "split/counted_node.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "criterion/mixed_criterion.hpp"
#include "criterion/node_criterion.hpp"
#include "criterion/observed_criterion.hpp"
#include "criterion/shares.hpp"
#include "split/cut_rule.hpp"
#include "split/level_order.hpp"
#include "split/share_ladder.hpp"

namespace vorn {

namespace {

// w cells per variable: its k codes, and with missing values its missing code last.
class PairCounts {
public:
    PairCounts(std::int32_t n, std::int32_t p, std::int32_t k, std::int32_t w, const std::int64_t *pairs)
        : n(n), p(p), k(k), w(w), cells(static_cast<std::size_t>(p) * static_cast<std::size_t>(w)), pairs_(pairs) {}

    // The observations carrying code a + 1 of j, by cell (v, b) of every variable.
    const std::int64_t *row(std::int32_t j, std::int32_t a) const {
        return pairs_ + (static_cast<std::size_t>(j) * w + static_cast<std::size_t>(a)) * cells;
    }
    std::int64_t total(std::int32_t v, std::int32_t c) const { return row(v, c)[static_cast<std::size_t>(v) * w + c]; }

    // Whether the counts are those of n observations: each variable's own
    // counts add up to n and lie on the diagonal of its block, every row of
    // a block adds up to its code's count, and the table is symmetric.
    bool consistent(char (&reason)[counted_reason_size]) const {
        for (std::int32_t v = 0; v < p; ++v) {
            std::int64_t sum = 0;
            for (std::int32_t c = 0; c < w; ++c) {
                if (total(v, c) < 0) return refuse(reason, "a pair count is negative");
                sum += total(v, c);
            }
            if (sum != n) {
                std::snprintf(reason, counted_reason_size, "variable %d's counts add up to %lld, not to the node's %d", v + 1,
                              static_cast<long long>(sum), n);
                return false;
            }
        }
        for (std::int32_t j = 0; j < p; ++j)
            for (std::int32_t a = 0; a < w; ++a) {
                const std::int64_t *counts = row(j, a);
                for (std::int32_t v = 0; v < p; ++v) {
                    std::int64_t sum = 0;
                    for (std::int32_t b = 0; b < w; ++b) {
                        const std::int64_t m = counts[static_cast<std::size_t>(v) * w + b];
                        if (m < 0 || m != row(v, b)[static_cast<std::size_t>(j) * w + a] || (v == j && b != a && m != 0))
                            return refuse(reason, "the pair counts are not those of one set of observations");
                        sum += m;
                    }
                    if (sum != total(j, a))
                        return refuse(reason, "the pair counts are not those of one set of observations");
                }
            }
        return true;
    }

    const std::int32_t n, p, k, w;
    const std::size_t cells;

private:
    static bool refuse(char (&reason)[counted_reason_size], const char *text) {
        std::snprintf(reason, counted_reason_size, "%s", text);
        return false;
    }
    const std::int64_t *pairs_;
};

// The sum over the variables of the entropies crit adds up for a child whose
// counts are `counts` (p k cells), its shares those of `shares`.
double entropy_sum(const std::int32_t *counts, std::int32_t p, std::int32_t k, const ShareLadder &shares) {
    double sum = 0.0;
    for (std::int32_t v = 0; v < p; ++v) {
        double terms = 0.0;
        for (std::int32_t c = 0; c < k; ++c) {
            // No addition gives the share 0.0, which never takes part.
            const std::int32_t m = counts[static_cast<std::size_t>(v) * k + c];
            if (m != 0) add_entropy_term(terms, shares.share(m));
        }
        sum += -terms;
    }
    return sum;
}

// What a search scores: the literal split criterion of a left child whose
// counts are `left`, the rest of the node on the right.
class Scorer {
public:
    Scorer(const std::int32_t *totals, std::int32_t n, std::int32_t p, std::int32_t k, std::int32_t *right)
        : totals_(totals), right_(right), n_(n), p_(p), k_(k) {}

    double operator()(const std::int32_t *left, std::int32_t left_size) {
        const std::size_t cells = static_cast<std::size_t>(p_) * k_;
        for (std::size_t c = 0; c < cells; ++c) right_[c] = totals_[c] - left[c];
        left_shares_.build(left_size);
        right_shares_.build(n_ - left_size);
        const double divisor = static_cast<double>(n_);
        const double left_crit = (static_cast<double>(left_size) * entropy_sum(left, p_, k_, left_shares_)) / divisor;
        const double right_crit =
            (static_cast<double>(n_ - left_size) * entropy_sum(right_, p_, k_, right_shares_)) / divisor;
        return left_crit + right_crit;
    }

private:
    const std::int32_t *totals_;
    std::int32_t *right_;
    std::int32_t n_, p_, k_;
    ShareLadder left_shares_, right_shares_;
};

// Minus the sum of the entropy terms of one variable's k code counts over its
// `observed` rows (range_entropy's arithmetic, from counts).
double observed_entropy(const std::int32_t *counts, std::int32_t k, std::int32_t observed, ShareLadder &shares,
                        std::int32_t &built) {
    if (built != observed) {
        shares.build(observed);
        built = observed;
    }
    double sum = 0.0;
    for (std::int32_t c = 0; c < k; ++c)
        if (counts[c] != 0) add_entropy_term(sum, shares.share(counts[c]));
    return -sum;
}

// The scorer with missing values: the candidates of one variable j are over
// its m rows observed (their counts `totals`, w = k + 1 cells per variable),
// each child's term of v over its rows observed on v, combined by the
// observed criterion with m as divisor.
class ObservedScorer {
public:
    ObservedScorer(const MixedVariables &vars, std::int32_t k, std::int32_t *right)
        : vars_(vars), right_(right), k_(k), w_(k + 1), terms_(static_cast<std::size_t>(vars.p)),
          counts_(static_cast<std::size_t>(vars.p)) {}

    void over(const std::int32_t *totals, std::int32_t m) {
        totals_ = totals;
        m_ = m;
    }

    double operator()(const std::int32_t *left, std::int32_t left_size) {
        const std::size_t cells = static_cast<std::size_t>(vars_.p) * w_;
        for (std::size_t c = 0; c < cells; ++c) right_[c] = totals_[c] - left[c];
        const double left_crit = child(left, left_size);
        const double right_crit = child(right_, m_ - left_size);
        return left_crit + right_crit;
    }

private:
    double child(const std::int32_t *counts, std::int32_t size) {
        for (std::int32_t v = 0; v < vars_.p; ++v) {
            const std::int32_t *cells = counts + static_cast<std::size_t>(v) * w_;
            const std::int32_t observed = size - cells[k_];
            counts_[static_cast<std::size_t>(v)] = observed;
            terms_[static_cast<std::size_t>(v)] = observed > 0 ? observed_entropy(cells, k_, observed, shares_, built_) : 0.0;
        }
        return observed_criterion_from_terms(terms_.data(), counts_.data(), size, vars_, m_);
    }

    const MixedVariables &vars_;
    const std::int32_t *totals_ = nullptr;
    std::int32_t *right_;
    std::int32_t k_, w_, m_ = 0;
    std::vector<double> terms_;
    std::vector<std::int32_t> counts_;
    ShareLadder shares_;
    std::int32_t built_ = 0;
};

// The node's counts and the work tables of its search.
struct CountedNode {
    const PairCounts &pairs;
    std::vector<std::int32_t> totals;  // p w
    std::vector<std::int32_t> left, right;
    std::int32_t smallest_child;
    // The rows the search of one variable is over: their number and counts
    // (the node's, or with missing values those observed on the variable).
    std::int32_t m = 0;
    const std::int32_t *searched = nullptr;
    std::vector<std::int32_t> observed;  // p w

    // The code (1-based, as a double) at 0-based sorted position r of
    // variable v's observed codes.
    double sorted_code(std::int32_t v, std::int64_t r) const {
        std::int64_t seen = 0;
        for (std::int32_t c = 0; c < pairs.k; ++c) {
            seen += totals[static_cast<std::size_t>(v) * pairs.w + c];
            if (r < seen) return static_cast<double>(c) + 1.0;
        }
        return static_cast<double>(pairs.k);
    }
    // The rows observed on v.
    std::int32_t observed_on(std::int32_t v) const {
        return pairs.w == pairs.k ? pairs.n : pairs.n - totals[static_cast<std::size_t>(v) * pairs.w + pairs.k];
    }
    // Over variable 1's observed codes: NaN with fewer than three.
    double default_threshold() const {
        return observed_on(0) >= 3 ? cut_threshold(sorted_code(0, 1), sorted_code(0, 2))
                                   : std::numeric_limits<double>::quiet_NaN();
    }
    // The search of variable j over its observed rows (all of them without
    // missing values).
    void search_over(std::int32_t j) {
        m = observed_on(j);
        if (pairs.w == pairs.k) {
            searched = totals.data();
            return;
        }
        observed.assign(pairs.cells, 0);
        for (std::int32_t a = 0; a < pairs.k; ++a) {
            const std::int64_t *counts = pairs.row(j, a);
            for (std::size_t c = 0; c < pairs.cells; ++c) observed[c] += static_cast<std::int32_t>(counts[c]);
        }
        searched = observed.data();
    }

    void add_code(std::int32_t j, std::int32_t a, std::int32_t sign = 1) {
        const std::int64_t *counts = pairs.row(j, a);
        for (std::size_t c = 0; c < pairs.cells; ++c) left[c] += sign * static_cast<std::int32_t>(counts[c]);
    }
};

struct CutBest {
    double criterion;
    std::int32_t left = 2;
    double threshold = 0.0;
};

// Variable j's cuts along its codes in left-size order, from g.
template <typename Score>
CutBest best_cut(CountedNode &node, std::int32_t j, double g, Score &score) {
    const std::int32_t n = node.m, k = node.pairs.k, w = node.pairs.w;
    std::fill(node.left.begin(), node.left.end(), 0);
    CutBest best{g};
    std::int32_t left = 0, previous = -1;
    for (std::int32_t a = 0; a < k; ++a) {
        const std::int32_t size = node.totals[static_cast<std::size_t>(j) * w + a];
        if (size == 0) continue;
        // The cut between the previous present code and this one.
        if (previous >= 0 &&
            admissible_cut(left, n, node.smallest_child, static_cast<double>(previous) + 1.0, static_cast<double>(a) + 1.0)) {
            const double c = score(node.left.data(), left);
            if (improves(best.criterion, c)) {
                best.criterion = c;
                best.left = left;
            }
        }
        node.add_code(j, a);
        left += size;
        previous = a;
    }
    best.threshold = cut_threshold(node.sorted_code(j, best.left - 1), node.sorted_code(j, best.left));
    return best;
}

struct SubsetBest {
    explicit SubsetBest(double g) : criterion(g) {}
    double criterion;
    bool chosen = false;
    std::uint32_t rank = 0;
    std::int32_t left_size = 0;
    bool exhaustive = false;
    std::vector<std::int32_t> levels, order;  // present codes (0-based), ascending; prefix order (level indices)
};

// Variable j's subsets of its present levels, every candidate scored in rank
// order from g, the first strict minimum kept (subset_search.hpp).
template <typename Score>
SubsetBest best_subset(CountedNode &node, std::int32_t j, SubsetMode mode, double g, Score &score) {
    const std::int32_t n = node.m, p = node.pairs.p, k = node.pairs.k, w = node.pairs.w;
    SubsetBest best(g);
    for (std::int32_t c = 0; c < k; ++c)
        if (node.totals[static_cast<std::size_t>(j) * w + c] > 0) best.levels.push_back(c);
    const auto present = static_cast<std::int32_t>(best.levels.size());
    best.exhaustive = mode == SubsetMode::exhaustive && present <= largest_exhaustive_subset_levels;
    if (present < 2) return best;
    const auto size_of = [&](std::int32_t l) { return node.totals[static_cast<std::size_t>(j) * w + best.levels[l]]; };
    const auto offer = [&](double c, std::uint32_t rank, std::int32_t left_size) {
        if (improves(best.criterion, c)) {
            best.criterion = c;
            best.rank = rank;
            best.left_size = left_size;
            best.chosen = true;
        }
    };
    const auto admissible = [&](std::int64_t left_size) {
        return left_size >= node.smallest_child && n - left_size >= node.smallest_child;
    };
    if (best.exhaustive) {
        // Rank r: the lowest level and the (i + 2)-th for every bit i of r.
        const std::uint32_t ranks = (std::uint32_t{1} << (present - 1)) - 1;
        for (std::uint32_t rank = 0; rank < ranks; ++rank) {
            std::fill(node.left.begin(), node.left.end(), 0);
            node.add_code(j, best.levels[0]);
            std::int64_t left_size = size_of(0);
            for (std::int32_t l = 1; l < present; ++l)
                if ((rank >> (l - 1)) & 1u) {
                    node.add_code(j, best.levels[l]);
                    left_size += size_of(l);
                }
            if (admissible(left_size))
                offer(score(node.left.data(), static_cast<std::int32_t>(left_size)), rank,
                      static_cast<std::int32_t>(left_size));
        }
        return best;
    }
    // The prefixes of the engine's ordering, from every level's counts.
    SubsetScratch s;
    const std::size_t cells = node.pairs.cells;
    if (!s.levels.allocate(static_cast<std::size_t>(w)) || !s.order.allocate(static_cast<std::size_t>(w)) ||
        !s.carried.allocate(static_cast<std::size_t>(w)) ||
        !s.level_table.allocate(static_cast<std::size_t>(present) * cells))
        throw std::bad_alloc();
    for (std::int32_t l = 0; l < present; ++l) {
        s.levels[static_cast<std::size_t>(l)] = best.levels[l];
        const std::int64_t *counts = node.pairs.row(j, best.levels[l]);
        for (std::size_t c = 0; c < cells; ++c)
            s.level_table[static_cast<std::size_t>(l) * cells + c] = static_cast<std::int32_t>(counts[c]);
    }
    // With missing values: over the rows observed on j, a missing code of
    // another variable its category k + 1 (as TableLevelOrdering reads them).
    const CodedNode coded{n, p, w, nullptr, const_cast<std::int32_t *>(node.searched)};
    order_levels(coded, j, present, true, s);
    best.order.assign(s.order.get(), s.order.get() + present);
    std::fill(node.left.begin(), node.left.end(), 0);
    std::int64_t left_size = 0;
    for (std::int32_t r = 0; r + 1 < present; ++r) {
        node.add_code(j, best.levels[best.order[r]]);
        left_size += size_of(best.order[r]);
        if (admissible(left_size))
            offer(score(node.left.data(), static_cast<std::int32_t>(left_size)), static_cast<std::uint32_t>(r + 1),
                  static_cast<std::int32_t>(left_size));
    }
    return best;
}

// The winner's sides, the side holding the lowest present level called left.
void write_sides(const SubsetBest &best, std::int32_t n, std::vector<LevelSide> &sides, std::int32_t &left_size) {
    std::fill(sides.begin(), sides.end(), LevelSide::absent);
    const auto present = static_cast<std::int32_t>(best.levels.size());
    for (const std::int32_t c : best.levels) sides[static_cast<std::size_t>(c)] = LevelSide::left;
    left_size = best.left_size;
    if (best.exhaustive) {
        for (std::int32_t l = 1; l < present; ++l)
            if (!((best.rank >> (l - 1)) & 1u)) sides[static_cast<std::size_t>(best.levels[l])] = LevelSide::right;
        return;
    }
    for (auto r = static_cast<std::int32_t>(best.rank); r < present; ++r)
        sides[static_cast<std::size_t>(best.levels[best.order[r]])] = LevelSide::right;
    if (sides[static_cast<std::size_t>(best.levels[0])] == LevelSide::left) return;
    for (const std::int32_t c : best.levels)
        sides[static_cast<std::size_t>(c)] =
            sides[static_cast<std::size_t>(c)] == LevelSide::left ? LevelSide::right : LevelSide::left;
    left_size = n - left_size;
}

SubsetMode mode_of(const CountedRules &rules, std::int32_t j) {
    return rules.modes == nullptr ? SubsetMode::skipped : rules.modes[j];
}

void search(CountedNode &node, const CountedRules &rules, const MixedVariables &vars, double g,
            CountedFindings &findings) {
    const std::int32_t n = node.pairs.n, p = node.pairs.p, k = node.pairs.k;
    node.left.assign(node.pairs.cells, 0);
    node.right.assign(node.pairs.cells, 0);
    Scorer score(node.totals.data(), n, p, k, node.right.data());
    ObservedScorer observed_score(vars, k, node.right.data());
    // Each variable's best, from g: its cuts, or its subsets.
    std::vector<CutBest> cuts(static_cast<std::size_t>(p), CutBest{g, 0, 0.0});
    std::vector<SubsetBest> subsets(static_cast<std::size_t>(p), SubsetBest(g));
    std::vector<bool> by_subsets(static_cast<std::size_t>(p), false);
    std::vector<std::int32_t> rows(static_cast<std::size_t>(p), n);
    for (std::int32_t j = 0; j < p; ++j) {
        const SubsetMode mode = mode_of(rules, j);
        by_subsets[static_cast<std::size_t>(j)] = mode != SubsetMode::skipped;
        node.search_over(j);
        rows[static_cast<std::size_t>(j)] = node.m;
        if (!rules.missing) {
            if (mode == SubsetMode::skipped) cuts[static_cast<std::size_t>(j)] = best_cut(node, j, g, score);
            else subsets[static_cast<std::size_t>(j)] = best_subset(node, j, mode, g, score);
            continue;
        }
        // A variable observed on too few rows for two children has no candidate.
        if (node.m < 2 * std::max(node.smallest_child, 1)) continue;
        observed_score.over(node.searched, node.m);
        if (mode == SubsetMode::skipped) cuts[static_cast<std::size_t>(j)] = best_cut(node, j, g, observed_score);
        else subsets[static_cast<std::size_t>(j)] = best_subset(node, j, mode, g, observed_score);
    }
    // Across variables only a strictly lower criterion displaces the running choice.
    std::int32_t chosen = -1;
    double running = g;
    for (std::int32_t j = 0; j < p; ++j) {
        const auto at = static_cast<std::size_t>(j);
        const double c = by_subsets[at] ? subsets[at].criterion : cuts[at].criterion;
        if (improves(running, c)) {
            chosen = j;
            running = c;
        }
    }
    findings.subset = false;
    if (chosen < 0) {
        findings.answer = no_cut_answer(g, node.default_threshold());
        return;
    }
    const auto at = static_cast<std::size_t>(chosen);
    if (!by_subsets[at]) {
        const CutBest &cut = cuts[at];
        findings.answer = answer_for({chosen, cut.left, cut.criterion, cut.threshold});
        const CutRule rule = cut_rule_of(node.sorted_code(chosen, cut.left - 1), node.sorted_code(chosen, cut.left),
                                         cut.threshold);
        findings.cutpoint = rule.cutpoint;
        findings.inclusive = rule.inclusive;
        return;
    }
    findings.subset = true;
    findings.sides.assign(static_cast<std::size_t>(k), LevelSide::absent);
    std::int32_t left_size = 0;
    write_sides(subsets[at], rows[at], findings.sides, left_size);
    findings.answer = answer_for({chosen, left_size, subsets[at].criterion, std::numeric_limits<double>::quiet_NaN()});
    findings.cutpoint = std::numeric_limits<double>::quiet_NaN();
    findings.inclusive = false;
}

}  // namespace

Status counted_node(std::int32_t n, std::int32_t p, const std::int64_t *pairs, const CountedRules &rules,
                    bool search_it, CountedFindings &findings, char (&reason)[counted_reason_size]) {
    findings = CountedFindings{};
    const std::int32_t k = rules.k;
    if (n < 1 || p < 1 || k < 1 || pairs == nullptr) {
        std::snprintf(reason, counted_reason_size, "%s", "a counted node needs n >= 1 observations, p >= 1 variables and k >= 1 categories");
        return Status::invalid_input;
    }
    const std::int32_t w = rules.missing ? k + 1 : k;
    const PairCounts counts(n, p, k, w, pairs);
    if (!counts.consistent(reason)) return Status::invalid_input;
    CountedNode node{counts, {}, {}, {}, rules.min_size, 0, nullptr, {}};
    node.totals.resize(counts.cells);
    for (std::int32_t v = 0; v < p; ++v)
        for (std::int32_t c = 0; c < w; ++c)
            node.totals[static_cast<std::size_t>(v) * w + c] = static_cast<std::int32_t>(counts.total(v, c));
    // The table as the engine's mixed search reads a categorical one: its
    // kinds, its categories and weights of 1.
    std::vector<VariableKind> kinds(static_cast<std::size_t>(p));
    std::vector<std::uint8_t> prefixes(static_cast<std::size_t>(p));
    const std::vector<std::int32_t> categories(static_cast<std::size_t>(p), k);
    const std::vector<double> weights(static_cast<std::size_t>(p), 1.0);
    for (std::int32_t v = 0; v < p; ++v) {
        const SubsetMode mode = mode_of(rules, v);
        kinds[static_cast<std::size_t>(v)] = mode == SubsetMode::skipped ? VariableKind::ordered : VariableKind::unordered;
        prefixes[static_cast<std::size_t>(v)] = mode == SubsetMode::ordered;
    }
    const MixedVariables vars{p, kinds.data(), categories.data(), weights.data(), prefixes.data()};
    // The node criterion as the engine forms it: each variable's entropy, then
    // crit's sum; with missing values each over its observed rows, then the
    // observed criterion's sum.
    ShareLadder shares;
    shares.build(n);
    std::vector<double> terms(static_cast<std::size_t>(p));
    if (!rules.missing) {
        for (std::int32_t v = 0; v < p; ++v) {
            double sum = 0.0;
            for (std::int32_t c = 0; c < k; ++c) {
                const std::int32_t m = node.totals[static_cast<std::size_t>(v) * k + c];
                if (m != 0) add_entropy_term(sum, shares.share(m));
            }
            terms[static_cast<std::size_t>(v)] = -sum;
        }
        findings.criterion = criterion_from_terms(terms.data(), 1, n, p, k, 1);
    } else {
        std::vector<std::int32_t> observed(static_cast<std::size_t>(p));
        std::int32_t built = n;
        for (std::int32_t v = 0; v < p; ++v) {
            const std::int32_t m = node.observed_on(v);
            observed[static_cast<std::size_t>(v)] = m;
            terms[static_cast<std::size_t>(v)] =
                m > 0 ? observed_entropy(node.totals.data() + static_cast<std::size_t>(v) * w, k, m, shares, built) : 0.0;
        }
        findings.criterion = observed_criterion_from_terms(terms.data(), observed.data(), n, vars, 1);
    }
    findings.node_criterion = findings.criterion / static_cast<double>(n);
    findings.searched = search_it;
    if (!search_it) return Status::ok;
    const double g = findings.node_criterion;
    if (rules.missing && (n < 2 * rules.min_size || n <= 2)) {
        // The engine's split door: no candidate; the default threshold where
        // the node has one.
        findings.answer = n <= 2 ? cutless_node_answer(g) : no_cut_answer(g, node.default_threshold());
        return Status::ok;
    }
    if (!rules.missing && n <= 3) {
        // The engine's straightforward search answers such a node: no cut
        // leaves two observations on each side.
        findings.answer = no_cut_answer(g, n == 3 ? node.default_threshold() : std::numeric_limits<double>::quiet_NaN());
        return Status::ok;
    }
    search(node, rules, vars, g, findings);
    return Status::ok;
}

}  // namespace vorn
