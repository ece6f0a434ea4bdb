// The tree engine's C interface (include/vorn/tree.h): the C control read
// into the engine's own, the grown tree laid out as flat arrays, and every
// failure, thrown or returned, turned into a status and a message by value.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "foundation/scratch_array.hpp"
#include "foundation/scratch_block.hpp"
#include "foundation/status.hpp"
#include "foundation/worker_threads.hpp"
#include "tree/c_control.hpp"
#include "tree/tree_engine.hpp"
#include "tree/tree_memory.hpp"
#include "vorn/tree.h"

// vorn_tree_grow and vorn_status_name cast between the two enumerations without a table, so each
// pair of values must stay equal.
static_assert(static_cast<int>(vorn::Status::ok) == VORN_OK);
static_assert(static_cast<int>(vorn::Status::invalid_input) == VORN_INVALID_INPUT);
static_assert(static_cast<int>(vorn::Status::out_of_memory) == VORN_OUT_OF_MEMORY);
static_assert(static_cast<int>(vorn::Status::node_too_large) == VORN_NODE_TOO_LARGE);
static_assert(static_cast<int>(vorn::Status::cancelled) == VORN_CANCELLED);
static_assert(static_cast<int>(vorn::Status::internal_error) == VORN_INTERNAL_ERROR);

// A grown tree as the C caller holds it. The accessors hand out pointers into these blocks, so the
// blocks must not be allocated again or moved once the tree is out. Lists of varying length are
// stored end to end with an offsets array one entry longer than the number of lists: list i runs
// from offsets[i] up to, but not including, offsets[i + 1].
struct vorn_tree {
    std::int32_t nodes = 0, n = 0, p = 0, criterion = 0;
    // Entries are per node, except left_levels (per listed level), leaf_of (per observation), and
    // variable_kinds and variable_categories (per variable).
    vorn::ScratchBlock<std::int32_t> sizes, depths, parents, lefts, rights, variables, left_sizes, left_levels,
        leaf_of, variable_kinds, variable_categories;
    vorn::ScratchBlock<double> criteria, node_criteria, thresholds, split_criteria, cutpoints, variable_weights;
    vorn::ScratchBlock<std::uint8_t> inclusive;
    vorn::ScratchBlock<std::int64_t> level_offsets;
    // Missing values: per node, then per surrogate, then per listed level.
    std::int64_t surrogates = 0;
    vorn::ScratchBlock<std::uint8_t> blind_left;
    vorn::ScratchBlock<std::int32_t> observed_lefts, observed_rights;
    // The first has nodes + 1 entries and points into the surrogate arrays; the second has
    // surrogates + 1 entries and points into surrogate_levels and surrogate_level_left.
    vorn::ScratchBlock<std::int64_t> surrogate_offsets, surrogate_level_offsets;
    vorn::ScratchBlock<std::int32_t> surrogate_variables, surrogate_agreeing, surrogate_observed,
        surrogate_primary_lefts, surrogate_levels;
    vorn::ScratchBlock<double> surrogate_thresholds, surrogate_cutpoints;
    vorn::ScratchBlock<std::uint8_t> surrogate_subsets, surrogate_inclusive, surrogate_low_left, surrogate_level_left;
};

namespace {

using vorn::Status;
using vorn::VariableKind;
using vorn::tree::FactorSplit;
using vorn::tree::GrownTree;
using vorn::tree::TreeControl;

// A caller may pass no message, and then nothing is written. The text goes through "%s" so that a
// percent sign in it is not read as a format.
void write_message(vorn_message *message, const char *text) {
    if (message != nullptr) std::snprintf(message->text, sizeof message->text, "%s", text);
}

// Refuses with the message `text`, or one formed like printf's.
Status refuse(vorn_message *message, const char *text) {
    write_message(message, text);
    return Status::invalid_input;
}
// Chosen when there are values to format; a call with only a text takes the plain overload above.
// The status is the same whether or not there is a message to fill.
template <typename First, typename... Rest>
Status refuse(vorn_message *message, const char *format, First first, Rest... rest) {
    if (message != nullptr) std::snprintf(message->text, sizeof message->text, format, first, rest...);
    return Status::invalid_input;
}

// The names are worded to follow "variable %d is" in the refusals.
const char *kind_name(std::int32_t kind) {
    switch (kind) {
    case VORN_VARIABLE_CONTINUOUS: return "continuous";
    case VORN_VARIABLE_CODES: return "category codes";
    case VORN_VARIABLE_FACTOR: return "a factor";
    case VORN_VARIABLE_FACTOR_PREFIXES: return "a factor split by prefixes";
    default: return "of no known kind";
    }
}

// Each variable's kind: as the engine's factor split under the categorical
// criterion (empty when every variable takes the criterion's own kind), as
// its kind, categories and weight under the mixed one.
Status read_kinds(const vorn_tree_control &c, std::int32_t p, TreeControl &control, vorn_message *message) {
    const bool mixed = c.criterion == VORN_CRITERION_MIXED;
    // Under the other criteria a missing array has a natural reading, the criterion's own kind;
    // under the mixed one it has none.
    if (mixed && c.variable_kinds == nullptr)
        return refuse(message, "the mixed criterion needs variable_kinds: one vorn_variable_kind per variable");
    // With p below 1 the arrays are not touched, and refusing p is left to the engine's own check.
    if (c.variable_kinds == nullptr || p < 1) return Status::ok;
    const bool categorical = c.criterion == VORN_CRITERION_CATEGORICAL;
    bool any_subsets = false;
    for (std::int32_t j = 0; j < p; ++j) {
        const std::int32_t kind = c.variable_kinds[j];
        // This range check, and the >= VORN_VARIABLE_FACTOR tests here and in shape_of, rely on
        // the order of the enumerators: continuous, codes, factor, factor split by prefixes.
        if (kind < VORN_VARIABLE_CONTINUOUS || kind > VORN_VARIABLE_FACTOR_PREFIXES)
            return refuse(message, "variable %d has kind %d, which is none of the vorn_variable_kind values", j + 1,
                          kind);
        // Refuses a mismatch in either direction: a continuous variable under the categorical
        // criterion, and codes or a factor under the continuous one.
        if (!mixed && categorical != (kind != VORN_VARIABLE_CONTINUOUS))
            return refuse(message,
                          "variable %d is %s, but the criterion is %s: a table of several kinds of variable needs "
                          "the mixed criterion (VORN_CRITERION_MIXED)",
                          j + 1, kind_name(kind), categorical ? "categorical" : "continuous");
        any_subsets = any_subsets || kind >= VORN_VARIABLE_FACTOR;
    }
    const auto count = static_cast<std::size_t>(p);
    // Without a factor, factor_splits stays empty, which valid_input accepts as given for no
    // variable. One factor is enough to need an entry for every variable, and the others get a
    // cut.
    if (any_subsets) control.factor_splits.resize(count);
    for (std::size_t j = 0; j < count && any_subsets; ++j) {
        const std::int32_t kind = c.variable_kinds[j];
        control.factor_splits[j] = kind == VORN_VARIABLE_FACTOR            ? FactorSplit::subset
                                   : kind == VORN_VARIABLE_FACTOR_PREFIXES ? FactorSplit::ordered
                                                                           : FactorSplit::cut;
    }
    if (!mixed) return Status::ok;
    control.variable_kinds.resize(count);
    // The zeros remain for continuous variables, which the loop skips before it reads a number of
    // categories.
    control.variable_categories.assign(count, 0);
    for (std::size_t j = 0; j < count; ++j) {
        const std::int32_t kind = c.variable_kinds[j];
        // Both factor kinds become unordered here; what tells them apart is kept in factor_splits,
        // as subset or ordered.
        control.variable_kinds[j] = kind == VORN_VARIABLE_CONTINUOUS ? VariableKind::continuous
                                    : kind == VORN_VARIABLE_CODES    ? VariableKind::ordered
                                                                     : VariableKind::unordered;
        if (kind == VORN_VARIABLE_CONTINUOUS) continue;
        // The array wins where it is given; otherwise the control's single number serves every
        // categorical variable. read_control does not check that number under the mixed criterion,
        // so it is checked here.
        const std::int32_t k = c.variable_categories != nullptr ? c.variable_categories[j] : c.categories;
        if (k < 1)
            return refuse(message, "variable %d is %s with %d categories: give it at least 1 (%s)",
                          static_cast<int>(j) + 1, kind_name(kind), k,
                          c.variable_categories != nullptr ? "variable_categories" : "categories");
        control.variable_categories[j] = k;
    }
    // Without weights the engine's copy stays empty, which valid_input also accepts.
    if (c.variable_weights != nullptr) control.variable_weights.assign(c.variable_weights, c.variable_weights + p);
    return Status::ok;
}

// The shape of the control's table, read without allocating, for the bytes
// a refusal names when even the control's copy cannot be had.
vorn::TableShape shape_of(const vorn_tree_control &c, std::int32_t p) {
    // Adds up the table in one pass. Two categorical variables of 3 and 4 categories and one
    // continuous give 2 slots, 7 cells, a largest of 4 and 1 lane.
    vorn::TableShape shape;
    shape.criterion = c.criterion == VORN_CRITERION_MIXED         ? vorn::TableCriterion::mixed
                      : c.criterion == VORN_CRITERION_CATEGORICAL ? vorn::TableCriterion::categorical
                                                                  : vorn::TableCriterion::continuous;
    shape.p = p;
    shape.categories = c.categories;
    for (std::int32_t j = 0; j < p; ++j) {
        // Without an array of kinds, the criterion decides the kind for every variable, as in
        // lay_out_table.
        const std::int32_t kind = c.variable_kinds != nullptr ? c.variable_kinds[j]
                                  : c.criterion == VORN_CRITERION_CONTINUOUS ? VORN_VARIABLE_CONTINUOUS
                                                                              : VORN_VARIABLE_CODES;
        shape.factors = shape.factors || kind >= VORN_VARIABLE_FACTOR;
        if (kind == VORN_VARIABLE_CONTINUOUS) {
            ++shape.lanes;
            continue;
        }
        ++shape.slots;
        const std::int32_t k = c.variable_categories != nullptr ? c.variable_categories[j] : c.categories;
        shape.cells += k;
        shape.largest_categories = std::max(shape.largest_categories, k);
        // Set by a factor split by prefixes whatever its size, and by a plain factor only when it
        // has more levels than largest_exhaustive_subset_levels.
        shape.ordering = shape.ordering || kind == VORN_VARIABLE_FACTOR_PREFIXES ||
                         (kind == VORN_VARIABLE_FACTOR && k > vorn::largest_exhaustive_subset_levels);
    }
    return shape;
}

}  // namespace

// Widens a control of one of the two older sizes to the present layout, in the caller's full.
// Null, a control of the present size and one of an unknown size come back as given, for
// read_control to judge. The result may point at full, so full has to live as long as the result
// is used.
const vorn_tree_control *vorn::tree::full_control(const vorn_tree_control *given, vorn_tree_control &full) {
    if (given == nullptr || (given->size != VORN_TREE_CONTROL_SIZE_1 && given->size != VORN_TREE_CONTROL_SIZE_2))
        return given;
    // The defaults go in first and the given bytes over them, so fields past the older layout's
    // end keep their defaults. This needs each older layout to be a leading part of the present
    // one.
    vorn_tree_control_init(&full);
    std::memcpy(&full, given, given->size);
    // The copy has just brought in the older size. With the present one, a second pass through
    // full_control leaves the control alone.
    full.size = sizeof full;
    return &full;
}

// The C control as the engine's; the rest of its checks are the engine's.
Status vorn::tree::read_control(const vorn_tree_control *c, std::int32_t p, TreeControl &control,
                                vorn_message *message) {
    // grow hands over a control it has already widened, which passes through unchanged; a direct
    // caller may still pass an older one.
    vorn_tree_control full;
    c = full_control(c, full);
    if (c == nullptr) return refuse(message, "the control is null: pass one set up by vorn_tree_control_init");
    // The size is judged before any other field is read, since a control of unknown layout cannot
    // be trusted to have the rest.
    if (c->size != sizeof(vorn_tree_control) && c->size != VORN_TREE_CONTROL_SIZE_1 &&
        c->size != VORN_TREE_CONTROL_SIZE_2)
        return refuse(message,
                      "the control's size is %u bytes where this engine's is %u (or %u or %u for versions 1 and 2): "
                      "set it up with vorn_tree_control_init",
                      static_cast<unsigned>(c->size), static_cast<unsigned>(sizeof(vorn_tree_control)),
                      static_cast<unsigned>(VORN_TREE_CONTROL_SIZE_1), static_cast<unsigned>(VORN_TREE_CONTROL_SIZE_2));
    switch (c->criterion) {
    case VORN_CRITERION_CONTINUOUS:
        if (c->categories != 0)
            return refuse(message, "categories is %d, but the continuous criterion takes none: set it to 0",
                          c->categories);
        // In the engine's control, kind 0 is the continuous criterion and a positive kind is the
        // number of categories shared by all variables.
        control.kind = 0;
        break;
    case VORN_CRITERION_CATEGORICAL:
        if (c->categories < 1)
            return refuse(message, "the categorical criterion needs categories >= 1 (got %d)", c->categories);
        control.kind = c->categories;
        break;
    // The mixed criterion also has kind 0; its numbers of categories are set per variable in
    // read_kinds.
    case VORN_CRITERION_MIXED: control.kind = 0; break;
    default: return refuse(message, "criterion %d is none of the vorn_criterion values", c->criterion);
    }
    if (c->criterion != VORN_CRITERION_MIXED && c->variable_categories != nullptr)
        return refuse(message, "variable_categories is for the mixed criterion: under the %s one set it to null",
                      c->criterion == VORN_CRITERION_CONTINUOUS ? "continuous" : "categorical");
    if (c->missing_values != VORN_MISSING_REFUSED && c->missing_values != VORN_MISSING_SURROGATES)
        return refuse(message, "missing_values %d is none of the vorn_missing_values values", c->missing_values);
    // Checked here only when surrogates are asked for, but the value is copied either way, and
    // valid_input refuses a negative one in both cases.
    if (c->missing_values == VORN_MISSING_SURROGATES && c->max_surrogates < 0)
        return refuse(message, "max_surrogates is %d: give 0 or more surrogates per split", c->max_surrogates);
    control.nan = c->missing_values == VORN_MISSING_SURROGATES ? vorn::NanValues::missing : vorn::NanValues::not_missing;
    control.max_surrogates = c->max_surrogates;
    // This only checks the weights. Under the mixed criterion read_kinds copies them; under the
    // others nothing is copied, as each weight has to be exactly 1. Both tests are negated, so NaN
    // is refused.
    if (c->variable_weights != nullptr) {
        for (std::int32_t j = 0; j < p; ++j) {
            const double w = c->variable_weights[j];
            if (c->criterion == VORN_CRITERION_MIXED && !(w >= 0.0 && std::isfinite(w)))
                return refuse(message, "variable %d has weight %g: weights must be finite and >= 0", j + 1, w);
            if (c->criterion != VORN_CRITERION_MIXED && !(w == 1.0))
                return refuse(message,
                              "variable %d has weight %g: under the %s criterion every weight is 1 (pass no "
                              "weights, or weigh the variables under VORN_CRITERION_MIXED)",
                              j + 1, w, c->criterion == VORN_CRITERION_CONTINUOUS ? "continuous" : "categorical");
        }
    }
    control.min_size = c->min_size;
    control.max_depth = c->max_depth;
    control.min_decrease = c->min_decrease;
    control.max_leaves = c->max_leaves;
    control.threads = c->threads;
    control.cancelled = c->cancelled;
    control.progress = c->progress;
    control.host = c->host;
    control.progress_interval = c->progress_interval;
    // An older control arrives here already widened by full_control, with the fields its layout
    // lacked at their defaults.
    if (c->size >= sizeof(vorn_tree_control)) {
        control.subtree = c->subtree != 0;
        control.subtree_depth = c->subtree_depth;
        control.tree_root_criterion = c->tree_root_criterion;
    }
    // Has to follow the block above, which sets control.subtree.
    if (control.subtree && c->criterion == VORN_CRITERION_MIXED && c->variable_weights == nullptr)
        return refuse(message, "a subtree of a mixed table needs the larger tree's variable_weights: its default "
                               "weights come from the whole table, not from the subtree's observations");
    // Comes last because it is the step that allocates. When it throws, the control is known not
    // to be null, and grow relies on that to describe the table in its refusal.
    return read_kinds(*c, p, control, message);
}

namespace {

// Each variable's kind, categories and weight as grown.
bool lay_out_table(const vorn_tree_control &c, const GrownTree &grown, std::int32_t p, vorn_tree &t) {
    const auto count = static_cast<std::size_t>(p);
    // A failure part way leaves some blocks allocated; grow still owns the tree then and frees
    // them with it.
    if (!t.variable_kinds.allocate(count) || !t.variable_categories.allocate(count) || !t.variable_weights.allocate(count))
        return false;
    t.criterion = c.criterion;
    for (std::size_t j = 0; j < count; ++j) {
        // The kind every variable takes when the caller gave no array of kinds.
        const std::int32_t own = c.criterion == VORN_CRITERION_CONTINUOUS ? VORN_VARIABLE_CONTINUOUS : VORN_VARIABLE_CODES;
        t.variable_kinds[j] = c.variable_kinds != nullptr ? c.variable_kinds[j] : own;
        const bool categorical = t.variable_kinds[j] != VORN_VARIABLE_CONTINUOUS;
        // A continuous variable reports 0 categories even if the caller's array holds another
        // number for it.
        t.variable_categories[j] = !categorical ? 0 : c.variable_categories != nullptr ? c.variable_categories[j] : c.categories;
        // The weights come from the grown tree rather than the control, and an empty list reads as
        // 1 for each variable.
        t.variable_weights[j] = grown.variable_weights.empty() ? 1.0 : grown.variable_weights[j];
    }
    return true;
}

// Each split node's surrogates as flat arrays: per node, per surrogate, and
// per level a subset surrogate lists (the levels it can place).
bool lay_out_surrogates(const GrownTree &grown, vorn_tree &t) {
    // Two passes: the first counts surrogates and listed levels so that each block is allocated
    // once at its full size, the second fills them.
    const std::size_t m = grown.nodes.size();
    std::size_t count = 0, levels = 0;
    for (const auto &node : grown.nodes) {
        count += node.surrogates.size();
        // Must skip the same levels as the filling loop below, or the entries written would not
        // match the space allocated.
        for (const auto &sides : node.surrogate_sides)
            for (const vorn::LevelSide side : sides) levels += side != vorn::LevelSide::absent;
    }
    // The two offsets arrays take one entry more than they have lists, for the end of the last
    // list.
    if (!t.blind_left.allocate(m) || !t.observed_lefts.allocate(m) || !t.observed_rights.allocate(m) ||
        !t.surrogate_offsets.allocate(m + 1) || !t.surrogate_level_offsets.allocate(count + 1) ||
        !t.surrogate_variables.allocate(count) || !t.surrogate_agreeing.allocate(count) ||
        !t.surrogate_observed.allocate(count) || !t.surrogate_primary_lefts.allocate(count) ||
        !t.surrogate_thresholds.allocate(count) || !t.surrogate_cutpoints.allocate(count) ||
        !t.surrogate_subsets.allocate(count) || !t.surrogate_inclusive.allocate(count) ||
        !t.surrogate_low_left.allocate(count) || !t.surrogate_levels.allocate(levels) ||
        !t.surrogate_level_left.allocate(levels))
        return false;
    t.surrogates = static_cast<std::int64_t>(count);
    std::size_t s = 0, level = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const vorn::tree::TreeNode &node = grown.nodes[i];
        // Any side but right is stored as 1.
        t.blind_left[i] = node.blind == vorn::RowSide::right ? 0 : 1;
        t.observed_lefts[i] = node.observed_left;
        t.observed_rights[i] = node.observed_right;
        // Written before the node's surrogates are laid out. Nodes with 2, 0 and 1 surrogates get
        // the offsets 0, 2, 2, and the closing entry is 3.
        t.surrogate_offsets[i] = static_cast<std::int64_t>(s);
        for (std::size_t k = 0; k < node.surrogates.size(); ++k, ++s) {
            const vorn::Surrogate &g = node.surrogates[k];
            t.surrogate_variables[s] = g.variable;
            t.surrogate_subsets[s] = g.subset ? 1 : 0;
            t.surrogate_thresholds[s] = g.threshold;
            // A subset surrogate has no cutpoint and gets NaN. Its inclusive and low_left flags
            // are 0 and carry no meaning, so surrogate_subsets has to be read first.
            t.surrogate_cutpoints[s] = g.subset ? std::numeric_limits<double>::quiet_NaN() : g.rule.cutpoint;
            t.surrogate_inclusive[s] = !g.subset && g.rule.inclusive ? 1 : 0;
            t.surrogate_low_left[s] = !g.subset && g.low_left ? 1 : 0;
            t.surrogate_agreeing[s] = g.agreeing;
            t.surrogate_observed[s] = g.observed;
            t.surrogate_primary_lefts[s] = g.primary_left;
            t.surrogate_level_offsets[s] = static_cast<std::int64_t>(level);
            // surrogate_sides runs parallel to surrogates: entry k holds the sides of surrogate k.
            const std::vector<vorn::LevelSide> &sides = node.surrogate_sides[k];
            for (std::size_t c = 0; c < sides.size(); ++c) {
                // Sides of left, absent, right become the levels 1 and 3 with the flags 1 and 0.
                // Codes count from 1, while c counts from 0.
                if (sides[c] == vorn::LevelSide::absent) continue;
                t.surrogate_levels[level] = static_cast<std::int32_t>(c) + 1;
                // The index moves on only here, after both arrays have been filled at the same
                // place.
                t.surrogate_level_left[level++] = sides[c] == vorn::LevelSide::left ? 1 : 0;
            }
        }
    }
    // The closing entries let a reader take offsets[i + 1] for the last list as well.
    t.surrogate_offsets[m] = static_cast<std::int64_t>(s);
    t.surrogate_level_offsets[count] = static_cast<std::int64_t>(level);
    return true;
}

// The grown tree as flat arrays. False when they cannot be had.
bool lay_out(const GrownTree &grown, std::int32_t p, vorn_tree &t) {
    // The number of observations is taken from leaf_of, which has one entry for each.
    const std::size_t m = grown.nodes.size(), n = grown.leaf_of.size();
    std::size_t levels = 0;
    // The total over all nodes, so that left_levels can be allocated in one piece.
    for (const auto &node : grown.nodes) levels += node.left_levels.size();
    if (!t.sizes.allocate(m) || !t.depths.allocate(m) || !t.parents.allocate(m) || !t.lefts.allocate(m) ||
        !t.rights.allocate(m) || !t.variables.allocate(m) || !t.left_sizes.allocate(m) ||
        !t.criteria.allocate(m) || !t.node_criteria.allocate(m) || !t.thresholds.allocate(m) ||
        !t.split_criteria.allocate(m) || !t.cutpoints.allocate(m) || !t.inclusive.allocate(m) ||
        !t.level_offsets.allocate(m + 1) || !t.left_levels.allocate(levels) || !t.leaf_of.allocate(n))
        return false;
    t.nodes = static_cast<std::int32_t>(m);
    t.n = static_cast<std::int32_t>(n);
    t.p = p;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    std::size_t level = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const vorn::tree::TreeNode &node = grown.nodes[i];
        // The engine counts variables from 1, so a node without one holds 0.
        const bool searched = node.variable > 0;
        t.sizes[i] = node.n;
        t.depths[i] = node.depth;
        t.parents[i] = node.parent;
        t.lefts[i] = node.left;
        t.rights[i] = node.right;
        t.criteria[i] = node.criterion;
        t.node_criteria[i] = node.node_criterion;
        // Counted from 0 for the C caller: variable 3 becomes 2, and none becomes -1.
        t.variables[i] = node.variable - 1;
        t.thresholds[i] = searched ? node.threshold : none;
        t.split_criteria[i] = searched ? node.split_criterion : none;
        t.left_sizes[i] = node.left_size;
        // A node can have a variable but an empty left side. It then keeps its threshold and split
        // criterion, and the cutpoint is NaN.
        t.cutpoints[i] = searched && node.left_size > 0 ? node.cutpoint : none;
        t.inclusive[i] = node.inclusive ? 1 : 0;
        // A node with no listed levels gets the same offset as the next node, an empty range.
        t.level_offsets[i] = static_cast<std::int64_t>(level);
        for (const std::int32_t code : node.left_levels) t.left_levels[level++] = code;
    }
    t.level_offsets[m] = static_cast<std::int64_t>(level);
    for (std::size_t i = 0; i < n; ++i) t.leaf_of[i] = grown.leaf_of[i];
    // Runs last, and its failure is reported as this function's own.
    return lay_out_surrogates(grown, t);
}

// Reads the control, grows the tree, then lays it out, and stops at the first step that fails.
// *out is written only on success.
Status grow(const double *data, std::int32_t n, std::int32_t p, const vorn_tree_control *given, vorn_tree **out,
            vorn_message *message) {
    // c may point into full, which is why full is declared here and lives to the end of the
    // function.
    vorn_tree_control full;
    const vorn_tree_control *c = vorn::tree::full_control(given, full);
    TreeControl control;
    Status read;
    // Covers only the reading of the control, so that running out of memory there can be answered
    // with the bytes the tree would need. A bad_alloc thrown later goes up to vorn_tree_grow.
    try {
        read = vorn::tree::read_control(c, p, control, message);
    } catch (const std::bad_alloc &) {
        // A buffer on the stack, and shape_of allocates nothing: memory has just run out on this
        // path.
        char reason[vorn::tree::reason_size];
        vorn::tree::memory_refusal(reason, "the tree's scratch memory could not be allocated",
                                   vorn::tree::TreeMemory::bytes_needed(n, shape_of(*c, p), 1));
        write_message(message, reason);
        return Status::out_of_memory;
    }
    // read_control has already written the message.
    if (read != Status::ok) return read;
    GrownTree grown;
    std::string reason;
    const Status status = vorn::tree::grow_tree(data, n, p, control, grown, reason);
    if (status != Status::ok) {
        write_message(message, reason.c_str());
        return status;
    }
    // Owns the tree until release, so a layout that fails half way frees all it had allocated.
    std::unique_ptr<vorn_tree> tree;
    if (!vorn::allocate_one(tree) || !lay_out(grown, p, *tree) || !lay_out_table(*c, grown, p, *tree)) {
        write_message(message, "the grown tree's arrays could not be allocated");
        return Status::out_of_memory;
    }
    *out = tree.release();
    return Status::ok;
}

}  // namespace

extern "C" {

const char *vorn_status_name(int32_t status) { return vorn::status_name(static_cast<Status>(status)); }

// Sets the defaults that full_control also uses to fill in what an older control lacks, so a
// change here reaches callers of the older layouts too.
void vorn_tree_control_init(vorn_tree_control *control) {
    if (control == nullptr) return;
    // Every field not named below becomes zero, and the optional arrays and callbacks null, which
    // is read as not given.
    std::memset(control, 0, sizeof *control);
    // read_control recognises the layout by this value and refuses a control whose size it does
    // not know.
    control->size = sizeof *control;
    control->criterion = VORN_CRITERION_CONTINUOUS;
    control->missing_values = VORN_MISSING_REFUSED;
    control->min_size = 2;
    control->max_depth = 4;
    control->min_decrease = 0.0;
    control->max_leaves = 0;
    control->threads = 1;
    control->progress_interval = 0.25;
    control->max_surrogates = 5;
}

int32_t vorn_available_processors(void) { return vorn::available_processors(); }

// The border between C++ and C: no exception may pass it, so whatever is thrown inside becomes a
// status and a message.
vorn_status vorn_tree_grow(const double *data, int32_t n, int32_t p, const vorn_tree_control *control,
                           vorn_tree **tree, vorn_message *message) {
    // Cleared first, so that a successful call leaves an empty text and not that of an earlier
    // failure.
    write_message(message, "");
    // Has to come before the place is set to null below. From then on, a failure leaves the caller
    // with a null tree that can be passed to vorn_tree_free.
    if (tree == nullptr) {
        write_message(message, "the place for the tree is null");
        return VORN_INVALID_INPUT;
    }
    *tree = nullptr;
    try {
        return static_cast<vorn_status>(grow(data, n, p, control, tree, message));
    } catch (const std::bad_alloc &) {
        // A fixed text, written without allocating.
        write_message(message, "the tree's scratch memory could not be allocated");
        return VORN_OUT_OF_MEMORY;
    } catch (...) {
        write_message(message, "an unexpected failure inside the tree engine");
        return VORN_INTERNAL_ERROR;
    }
}

// Null is allowed. All pointers obtained from the tree's accessors end with it.
void vorn_tree_free(vorn_tree *tree) { delete tree; }

// The counts give 0 for a null tree, and the array accessors below give null.
int32_t vorn_tree_node_count(const vorn_tree *t) { return t != nullptr ? t->nodes : 0; }
int32_t vorn_tree_observation_count(const vorn_tree *t) { return t != nullptr ? t->n : 0; }
int32_t vorn_tree_variable_count(const vorn_tree *t) { return t != nullptr ? t->p : 0; }

// This and the arrays below belong to the tree: the caller must not free them, and they last until
// vorn_tree_free. Unless noted, they have one entry per node.
const int32_t *vorn_tree_sizes(const vorn_tree *t) { return t != nullptr ? t->sizes.get() : nullptr; }
const int32_t *vorn_tree_depths(const vorn_tree *t) { return t != nullptr ? t->depths.get() : nullptr; }
const int32_t *vorn_tree_parents(const vorn_tree *t) { return t != nullptr ? t->parents.get() : nullptr; }
const int32_t *vorn_tree_lefts(const vorn_tree *t) { return t != nullptr ? t->lefts.get() : nullptr; }
const int32_t *vorn_tree_rights(const vorn_tree *t) { return t != nullptr ? t->rights.get() : nullptr; }
const double *vorn_tree_criteria(const vorn_tree *t) { return t != nullptr ? t->criteria.get() : nullptr; }
const double *vorn_tree_node_criteria(const vorn_tree *t) { return t != nullptr ? t->node_criteria.get() : nullptr; }
// Counted from 0, with -1 for a node that has no variable.
const int32_t *vorn_tree_variables(const vorn_tree *t) { return t != nullptr ? t->variables.get() : nullptr; }
// NaN where the node has no variable, so test with isnan and not by comparison.
const double *vorn_tree_thresholds(const vorn_tree *t) { return t != nullptr ? t->thresholds.get() : nullptr; }
const double *vorn_tree_split_criteria(const vorn_tree *t) {
    return t != nullptr ? t->split_criteria.get() : nullptr;
}
const int32_t *vorn_tree_left_sizes(const vorn_tree *t) { return t != nullptr ? t->left_sizes.get() : nullptr; }
// NaN also where a variable was found but the left side is empty.
const double *vorn_tree_cutpoints(const vorn_tree *t) { return t != nullptr ? t->cutpoints.get() : nullptr; }
const uint8_t *vorn_tree_inclusive(const vorn_tree *t) { return t != nullptr ? t->inclusive.get() : nullptr; }
// Has nodes + 1 entries; node i's codes are those of vorn_tree_left_levels from entry i up to
// entry i + 1.
const int64_t *vorn_tree_left_level_offsets(const vorn_tree *t) {
    return t != nullptr ? t->level_offsets.get() : nullptr;
}
const int32_t *vorn_tree_left_levels(const vorn_tree *t) { return t != nullptr ? t->left_levels.get() : nullptr; }
// One entry per observation, not per node.
const int32_t *vorn_tree_leaf_of(const vorn_tree *t) { return t != nullptr ? t->leaf_of.get() : nullptr; }
int32_t vorn_tree_criterion(const vorn_tree *t) { return t != nullptr ? t->criterion : 0; }
// One entry per variable, as are the categories and weights that follow.
const int32_t *vorn_tree_variable_kinds(const vorn_tree *t) { return t != nullptr ? t->variable_kinds.get() : nullptr; }
const int32_t *vorn_tree_variable_categories(const vorn_tree *t) {
    return t != nullptr ? t->variable_categories.get() : nullptr;
}
const double *vorn_tree_variable_weights(const vorn_tree *t) {
    return t != nullptr ? t->variable_weights.get() : nullptr;
}

// 1 for left and 0 for right.
const uint8_t *vorn_tree_blind_left(const vorn_tree *t) { return t != nullptr ? t->blind_left.get() : nullptr; }
const int32_t *vorn_tree_observed_lefts(const vorn_tree *t) { return t != nullptr ? t->observed_lefts.get() : nullptr; }
const int32_t *vorn_tree_observed_rights(const vorn_tree *t) { return t != nullptr ? t->observed_rights.get() : nullptr; }
// Has nodes + 1 entries, and the last one equals vorn_tree_surrogate_count.
const int64_t *vorn_tree_surrogate_offsets(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_offsets.get() : nullptr;
}
int64_t vorn_tree_surrogate_count(const vorn_tree *t) { return t != nullptr ? t->surrogates : 0; }
// Has one entry per surrogate, as do the arrays down to the primary lefts. The number is the one
// the engine's surrogate holds, without the shift by one that lay_out applies to a node's own
// variable.
const int32_t *vorn_tree_surrogate_variables(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_variables.get() : nullptr;
}
const uint8_t *vorn_tree_surrogate_subsets(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_subsets.get() : nullptr;
}
const double *vorn_tree_surrogate_thresholds(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_thresholds.get() : nullptr;
}
// NaN for a subset surrogate, which sends levels to a side instead of cutting.
const double *vorn_tree_surrogate_cutpoints(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_cutpoints.get() : nullptr;
}
const uint8_t *vorn_tree_surrogate_inclusive(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_inclusive.get() : nullptr;
}
// Means something only where vorn_tree_surrogate_subsets is 0.
const uint8_t *vorn_tree_surrogate_low_left(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_low_left.get() : nullptr;
}
const int32_t *vorn_tree_surrogate_agreeing(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_agreeing.get() : nullptr;
}
const int32_t *vorn_tree_surrogate_observed(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_observed.get() : nullptr;
}
const int32_t *vorn_tree_surrogate_primary_lefts(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_primary_lefts.get() : nullptr;
}
// Has one entry more than there are surrogates. A surrogate that is not a subset normally has an
// empty range here.
const int64_t *vorn_tree_surrogate_level_offsets(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_level_offsets.get() : nullptr;
}
// Category codes counted from 1, holding only the levels the surrogate can place.
const int32_t *vorn_tree_surrogate_levels(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_levels.get() : nullptr;
}
// Runs parallel to vorn_tree_surrogate_levels: 1 sends that level left, 0 right.
const uint8_t *vorn_tree_surrogate_level_left(const vorn_tree *t) {
    return t != nullptr ? t->surrogate_level_left.get() : nullptr;
}

}  // extern "C"
