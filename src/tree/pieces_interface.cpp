// The C interface of a tree grown in pieces (include/vorn/pieces.h): the
// engine's growth rules, its literal arithmetic, the continuous filter's
// intervals for sums added up in pieces, and the categorical node searched
// from its counts, each the engine's own code.
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "criterion/node_criterion.hpp"
#include "criterion/observed_criterion.hpp"
#include "criterion/shares.hpp"
#include "criterion/variance_passes.hpp"
#include "foundation/one_based.hpp"
#include "foundation/scratch_block.hpp"
#include "ordering/index_sort.hpp"
#include "split/pieces.hpp"
#include "tree/c_control.hpp"
#include "tree/growth_rules.hpp"
#include "tree/tree_memory.hpp"
#include "vorn/pieces.h"

namespace {

using vorn::Status;
using vorn::tree::TreeControl;

// The fields the growth rules read.
TreeControl rules_of(const vorn_tree_control *c) {
    // A null control leaves every field at TreeControl's own default. Only three fields are
    // copied, so a growth rule that came to read a fourth would see its default here until that
    // field is copied too.
    TreeControl control;
    if (c != nullptr) {
        control.min_size = c->min_size;
        control.max_depth = c->max_depth;
        control.min_decrease = c->min_decrease;
    }
    return control;
}

// A null message is allowed, so callers need not test it. The text goes through "%s" so that a
// percent sign in it is not read as a format, and a text too long for the buffer is cut and still
// terminated.
void write_message(vorn_message *message, const char *text) {
    if (message != nullptr) std::snprintf(message->text, sizeof message->text, "%s", text);
}

}  // namespace

extern "C" {

int32_t vorn_tree_may_search(const vorn_tree_control *control, int32_t tree_root, int32_t size, int32_t depth,
                             double root_criterion) {
    return vorn::tree::may_search_node(rules_of(control), tree_root != 0, size, depth, root_criterion) ? 1 : 0;
}

double vorn_tree_split_decrease(int32_t size, double node_criterion, double split_criterion) {
    return vorn::tree::split_decrease(size, node_criterion, split_criterion);
}

// The arguments searched, left_size, node_criterion and split_criterion match the fields of the
// same names that vorn_counted_node fills, so its findings can be passed on as they are.
int32_t vorn_tree_splittable(const vorn_tree_control *control, int32_t size, int32_t depth, double root_criterion,
                             int32_t searched, int32_t left_size, double node_criterion, double split_criterion) {
    return vorn::tree::splittable_node(rules_of(control), size, depth, root_criterion, searched != 0, left_size,
                                       node_criterion, split_criterion)
               ? 1
               : 0;
}

// The estimate has no status of its own: NaN stands both for a control that read_control refuses
// and for an exception.
double vorn_tree_bytes(int32_t n, int32_t p, const vorn_tree_control *control) {
    TreeControl engine;
    try {
        if (vorn::tree::read_control(control, p, engine, nullptr) != Status::ok)
            return std::numeric_limits<double>::quiet_NaN();
        // The estimate depends on the number of workers, and a thread count below 1 is taken as
        // one worker: 0 threads gives the figure for 1, 4 threads the figure for 4.
        return vorn::tree::TreeMemory::bytes_needed(n, p, engine, engine.threads < 1 ? 1 : engine.threads);
    } catch (...) {
        // No exception may leave a function that C code calls, so each one ends here as NaN.
        return std::numeric_limits<double>::quiet_NaN();
    }
}

vorn_status vorn_variable_term(const double *values, int32_t count, int32_t kind, double *term) {
    if (values == nullptr || term == nullptr || count < 1 || kind < 0) return VORN_INVALID_INPUT;
    vorn::ScratchBlock<double> cells;
    // Only a categorical kind needs cells: kind 3 takes four doubles, kind 0 allocates nothing.
    if (kind >= 1 && !cells.allocate(static_cast<std::size_t>(kind) + 1)) return VORN_OUT_OF_MEMORY;
    *term = vorn::criterion_term(values, 1, count, kind, cells.get());
    return VORN_OK;
}

// First of the two passes over a variable's values. The sum is the caller's and is carried from
// piece to piece; once every piece is added, vorn_pass_mean turns it into the mean. Floating-point
// addition depends on order, so the pieces must come in the order of the whole pass to give the
// same bits. A count below 1 leaves the sum as it was.
void vorn_add_values(double *sum, const double *values, const uint32_t *order, int64_t count) {
    if (sum == nullptr || values == nullptr || count < 1) return;
    const auto items = static_cast<std::size_t>(count);
    if (order != nullptr) vorn::add_values(*sum, values, order, items);
    else vorn::add_values(*sum, values, items);
}

double vorn_pass_mean(double sum, int64_t count) { return vorn::pass_mean(sum, static_cast<double>(count)); }

// Second pass, run once the mean of all the pieces is known: the mean passed here is the whole's,
// not the piece's. Both e and q are carried from piece to piece, and vorn_pass_variance needs the
// two of them at the end.
void vorn_add_deviations(double *e, double *q, double mean, const double *values, const uint32_t *order,
                         int64_t count) {
    if (e == nullptr || q == nullptr || values == nullptr || count < 1) return;
    const auto items = static_cast<std::size_t>(count);
    if (order != nullptr) vorn::add_deviations(*e, *q, mean, values, order, items);
    else vorn::add_deviations(*e, *q, mean, values, items);
}

// Takes the count of the whole, not of the last piece, and hands on both it and one less: 10
// values give 10.0 and 9.0.
double vorn_pass_variance(double e, double q, int64_t count) {
    return vorn::pass_variance(e, q, static_cast<double>(count), static_cast<double>(count - 1));
}

double vorn_criterion_from_terms(const double *terms, int32_t p, int32_t count, int32_t kind, int32_t divisor) {
    return vorn::criterion_from_terms(terms, 1, count, p, kind, divisor);
}

void vorn_index_order(const double *values, int32_t count, uint32_t *order) {
    if (values == nullptr || order == nullptr || count < 1) return;
    // The sort works with positions counted from 1, so both arrays are passed through one_based
    // views of the caller's ordinary pointers.
    vorn::index_sort(static_cast<std::uint32_t>(count), vorn::one_based(values), vorn::one_based(order));
    // Back to positions counted from 0: the sort's 1 becomes 0, and its largest entry, count,
    // becomes count - 1.
    for (int32_t r = 0; r < count; ++r) order[r] -= 1;
}

// The threshold comes first because the rule is derived from it and the two neighbouring values.
// The cutpoint and the inclusive flag form one rule and have to be applied together. Each of the
// three outputs may be null.
void vorn_cut_of(double below, double above, double *threshold, double *cutpoint, int32_t *inclusive) {
    const double t = vorn::cut_threshold(below, above);
    const vorn::CutRule rule = vorn::cut_rule_of(below, above, t);
    if (threshold != nullptr) *threshold = t;
    if (cutpoint != nullptr) *cutpoint = rule.cutpoint;
    if (inclusive != nullptr) *inclusive = rule.inclusive ? 1 : 0;
}

// Answers 0 for unusable arguments as well as for a node out of range. The two interval functions
// below build the same piece node but do not look at this flag, so a caller learns of it only
// here.
int32_t vorn_filter_range(int32_t node_size, int32_t p, const double *largest) {
    if (largest == nullptr || p < 1) return 0;
    return vorn::piece_node(node_size, p, largest).in_range ? 1 : 0;
}

// The counts and z values hold one entry per cut, the sums one row of p entries per cut. With p =
// 3, the sums of cut 2 start at entry 6. Unusable p or largest returns early and leaves low and
// high as they were.
void vorn_cut_intervals(int64_t cuts, int32_t p, int32_t node_size, const double *largest, const double *left_count,
                        const double *left_z, const double *left_sums, const double *right_count,
                        const double *right_z, const double *right_sums, double *low, double *high) {
    if (p < 1 || largest == nullptr) return;
    // The node depends on nothing that varies with the cut, so it is built once for the whole
    // loop.
    const vorn::PieceNode node = vorn::piece_node(node_size, p, largest);
    const auto width = static_cast<std::size_t>(p);
    for (int64_t c = 0; c < cuts; ++c) {
        const auto at = static_cast<std::size_t>(c);
        const vorn::PieceInterval i =
            vorn::cut_interval(node, p, {left_count[at], left_z[at], left_sums + at * width},
                                     {right_count[at], right_z[at], right_sums + at * width});
        low[at] = i.low;
        high[at] = i.high;
    }
}

// Bounds a whole gap between two known pieces, with the row layout of vorn_cut_intervals for the
// sums before and after it. The gap itself brings only its count and z, no sums, and only a low
// end comes out.
void vorn_gap_low_ends(int64_t gaps, int32_t p, int32_t node_size, const double *largest, const double *before_count,
                       const double *before_z, const double *before_sums, const double *after_count,
                       const double *after_z, const double *after_sums, const double *gap_count,
                       const double *gap_z, double *low) {
    if (p < 1 || largest == nullptr) return;
    const vorn::PieceNode node = vorn::piece_node(node_size, p, largest);
    const auto width = static_cast<std::size_t>(p);
    for (int64_t g = 0; g < gaps; ++g) {
        const auto at = static_cast<std::size_t>(g);
        low[at] = vorn::gap_low_end(node, p, {before_count[at], before_z[at], before_sums + at * width},
                                          {after_count[at], after_z[at], after_sums + at * width}, gap_count[at],
                                          gap_z[at]);
    }
}

// Reads the control, translates its factor splits, searches, and writes the findings only after
// success: on any failure the caller's findings and sides stay untouched and the message tells
// why.
vorn_status vorn_counted_node(int32_t n, int32_t p, const int64_t *pair_counts, const vorn_tree_control *control,
                              int32_t search, vorn_node_findings *findings, uint8_t *sides, vorn_message *message) {
    // Cleared first, so that a text from an earlier call does not outlast a success.
    write_message(message, "");
    if (findings == nullptr) {
        write_message(message, "the place for the findings is null");
        return VORN_INVALID_INPUT;
    }
    try {
        TreeControl engine;
        const Status read = vorn::tree::read_control(control, p, engine, message);
        // The cast carries the number over, so Status and vorn_status must keep equal values for
        // equal meanings.
        if (read != Status::ok) return static_cast<vorn_status>(read);
        if (engine.kind < 1) {
            write_message(message, "a node is searched from its counts under the categorical criterion only");
            return VORN_INVALID_INPUT;
        }
        // One mode per entry of factor_splits, in the same order. A split that is neither subset
        // nor ordered becomes skipped.
        std::vector<vorn::SubsetMode> modes;
        for (const vorn::tree::FactorSplit split : engine.factor_splits)
            modes.push_back(split == vorn::tree::FactorSplit::subset    ? vorn::SubsetMode::exhaustive
                            : split == vorn::tree::FactorSplit::ordered ? vorn::SubsetMode::ordered
                                                                        : vorn::SubsetMode::skipped);
        // The rules are given a pointer into modes, which must therefore stay alive and unchanged
        // until counted_node returns. With no factor splits the pointer is null.
        const vorn::CountedRules rules{engine.kind, engine.min_size, modes.empty() ? nullptr : modes.data()};
        vorn::CountedFindings found;
        char reason[vorn::counted_reason_size] = "";
        const Status status = vorn::counted_node(n, p, pair_counts, rules, search != 0, found, reason);
        if (status != Status::ok) {
            write_message(message, reason);
            return static_cast<vorn_status>(status);
        }
        constexpr double none = std::numeric_limits<double>::quiet_NaN();
        // Only a cut has a cutpoint. A searched node with left = 0 has found no split, and a
        // subset split is described by its sides; both report a NaN cutpoint and inclusive 0.
        const bool cut = found.searched && found.answer.left > 0 && !found.subset;
        *findings = vorn_node_findings{};
        findings->criterion = found.criterion;
        findings->node_criterion = found.node_criterion;
        findings->searched = found.searched ? 1 : 0;
        // The engine numbers variables from 1, this interface from 0: the engine's 3 is reported
        // as 2. An unsearched node gives -1.
        findings->variable = found.searched ? found.answer.variable - 1 : -1;
        findings->threshold = found.searched ? found.answer.threshold : none;
        findings->split_criterion = found.searched ? found.answer.criterion : none;
        findings->left_size = found.searched ? found.answer.left : 0;
        findings->cutpoint = cut ? found.cutpoint : none;
        findings->inclusive = cut && found.inclusive ? 1 : 0;
        findings->subset = found.subset ? 1 : 0;
        // Writes 1 for a left category and 0 for any other, so right and absent look alike here,
        // unlike in vorn_surrogate_candidate's level_sides. Testing subset first keeps found.sides
        // from being indexed when there is no subset split.
        if (sides != nullptr)
            for (int32_t c = 0; c < engine.kind; ++c)
                sides[c] = found.subset && found.sides[static_cast<std::size_t>(c)] == vorn::LevelSide::left;
        return VORN_OK;
    } catch (const std::bad_alloc &) {
        write_message(message, "the counted node's scratch memory could not be allocated");
        return VORN_OUT_OF_MEMORY;
    } catch (...) {
        write_message(message, "an unexpected failure inside the tree engine");
        return VORN_INTERNAL_ERROR;
    }
}

// Checks every argument before the search, then reports through kept whether the variable gave a
// surrogate. The candidate's variable field is not set here but left at zero; vorn_rank_surrogates
// reads it, so the caller must fill it in between.
vorn_status vorn_surrogate_candidate(const double *values, const uint8_t *primary_sides, int32_t count, int32_t kind,
                                     int32_t categories, int32_t *kept, vorn_surrogate *candidate,
                                     uint8_t *level_sides, vorn_message *message) {
    write_message(message, "");
    const bool factor = kind == VORN_VARIABLE_FACTOR || kind == VORN_VARIABLE_FACTOR_PREFIXES;
    // The range test on kind relies on continuous being the lowest and factor prefixes the highest
    // of the kind values; a new kind has to fall between them or change this test.
    if (values == nullptr || primary_sides == nullptr || kept == nullptr || candidate == nullptr || count < 1 ||
        kind < VORN_VARIABLE_CONTINUOUS || kind > VORN_VARIABLE_FACTOR_PREFIXES ||
        (factor && (categories < 1 || level_sides == nullptr))) {
        write_message(message, "a surrogate candidate needs values, the primary's sides, a count of 1 or more, a "
                               "variable kind and, for a factor, its categories and room for their sides");
        return VORN_INVALID_INPUT;
    }
    // Done before the bytes are reinterpreted as RowSide below, so that only 0, 1 and 2 reach the
    // search.
    for (int32_t i = 0; i < count; ++i)
        if (primary_sides[i] > 2) {
            write_message(message, "a primary side is 0 (missing), 1 (left) or 2 (right)");
            return VORN_INVALID_INPUT;
        }
    // A factor's codes index its level tallies: each observed one must lie
    // within its categories; other values must be finite.
    const vorn::CodeRange codes(factor ? categories : 0);
    for (int32_t i = 0; i < count; ++i) {
        const double value = values[i];
        // Missing is tested first because NaN would fail both other tests. With 4 categories, code
        // 4 passes and code 5 is refused. The first offending value ends the check, counted from 1
        // in the message.
        if (vorn::is_missing(value) || (factor ? codes.contains(value) : std::isfinite(value))) continue;
        char text[VORN_MESSAGE_SIZE];
        if (factor)
            std::snprintf(text, sizeof text, "value %d of the variable is %g: a factor's codes are 1 to %d, or NaN where missing",
                          static_cast<int>(i) + 1, value, static_cast<int>(categories));
        else
            std::snprintf(text, sizeof text, "value %d of the variable is %g: values are finite, or NaN where missing",
                          static_cast<int>(i) + 1, value);
        write_message(message, text);
        return VORN_INVALID_INPUT;
    }
    try {
        // Reading the bytes this way needs RowSide to be one byte wide, with none, left and right
        // numbered 0, 1 and 2 as the caller's sides are.
        const std::vector<vorn::RowSide> sides(reinterpret_cast<const vorn::RowSide *>(primary_sides),
                                               reinterpret_cast<const vorn::RowSide *>(primary_sides) + count);
        // Both factor kinds become unordered, so the search does not learn which of the two it was
        // given.
        const vorn::VariableKind variable_kind = factor                        ? vorn::VariableKind::unordered
                                                 : kind == VORN_VARIABLE_CODES ? vorn::VariableKind::ordered
                                                                               : vorn::VariableKind::continuous;
        // A variable that is no factor still gets one element, so that levels.data() points at
        // real storage.
        std::vector<vorn::LevelSide> levels(static_cast<std::size_t>(factor ? categories : 1));
        bool is_kept = false;
        vorn::Surrogate found;
        const Status status =
            vorn::piece_surrogate(values, sides.data(), count, variable_kind, categories, is_kept, found, levels.data());
        if (status != Status::ok) {
            write_message(message, "the surrogate search's scratch memory could not be had");
            return static_cast<vorn_status>(status);
        }
        constexpr double none = std::numeric_limits<double>::quiet_NaN();
        *kept = is_kept ? 1 : 0;
        *candidate = vorn_surrogate{};
        // A candidate that is not kept stays all zero, which reads like a real one, so callers
        // must test kept first. For a subset the cutpoint is NaN and the two cut flags are 0.
        if (is_kept) {
            candidate->subset = found.subset ? 1 : 0;
            candidate->threshold = found.threshold;
            candidate->cutpoint = found.subset ? none : found.rule.cutpoint;
            candidate->inclusive = !found.subset && found.rule.inclusive ? 1 : 0;
            candidate->low_left = !found.subset && found.low_left ? 1 : 0;
            candidate->agreeing = found.agreeing;
            candidate->observed = found.observed;
            candidate->primary_left = found.primary_left;
        }
        // Written for a factor even when the candidate is not kept, as the plain numbers of
        // LevelSide.
        if (factor)
            for (int32_t c = 0; c < categories; ++c)
                level_sides[c] = static_cast<uint8_t>(levels[static_cast<std::size_t>(c)]);
        return VORN_OK;
    } catch (const std::bad_alloc &) {
        write_message(message, "the surrogate search's scratch memory could not be had");
        return VORN_OUT_OF_MEMORY;
    } catch (...) {
        write_message(message, "an unexpected failure inside the tree engine");
        return VORN_INTERNAL_ERROR;
    }
}

int32_t vorn_rank_surrogates(const vorn_surrogate *candidates, int32_t count, int32_t capacity, int32_t *order) {
    // Unusable arguments give 0, the same answer as a failure further down. The largest int32 is
    // refused as a variable below because a table reaching up to it would need one entry more than
    // an int32 can count.
    if (candidates == nullptr || order == nullptr || count < 1 || capacity < 1) return 0;
    // The ranking's table holds one entry per variable up to the largest.
    for (int32_t c = 0; c < count; ++c)
        if (candidates[c].variable < 0 || candidates[c].variable == std::numeric_limits<int32_t>::max()) return 0;
    try {
        // Only variable and agreeing are filled in; the other fields keep their defaults, so a
        // ranking that used another one would need it copied here as well.
        std::vector<vorn::Surrogate> kept(static_cast<std::size_t>(count));
        for (int32_t c = 0; c < count; ++c) {
            kept[static_cast<std::size_t>(c)].variable = candidates[c].variable;
            kept[static_cast<std::size_t>(c)].agreeing = candidates[c].agreeing;
        }
        return vorn::rank_piece_surrogates(kept.data(), count, capacity, order);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
