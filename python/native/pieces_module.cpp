// vorn._engine's part for a tree grown in pieces (vorn._dask): the engine's
// growth rules and literal arithmetic (vorn/pieces.h), and the passes over
// one piece of the table (piece_passes.hpp). Long loops run with the GIL
// released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "piece_passes.hpp"
#include "pieces_module.hpp"
#include "table_passes.hpp"
#include "vorn/pieces.h"
#include "vorn/tree.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Int32s = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;
using Int64s = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;
using UInt32s = py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast>;

// Gives Python a one-dimensional array with its own memory, so the vector may be destroyed
// afterwards. Callers reshape it where the values form a table. An empty vector skips memcpy,
// since its data pointer may be null.
template <typename T>
py::array_t<T> copied(const std::vector<T> &values) {
    py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
    if (!values.empty()) std::memcpy(out.mutable_data(), values.data(), values.size() * sizeof(T));
    return out;
}

// A 2-D float64 piece in either memory order, read where it lies.
vorn::python::Piece piece_of(const py::array &block) {
    // The type is tested rather than converted, so a large block is not silently copied. The
    // returned Piece borrows the array's memory, and the block must stay alive for as long as the
    // Piece is used.
    if (block.ndim() != 2 || !py::isinstance<py::array_t<double>>(block))
        throw py::type_error("a piece is a 2-D float64 array");
    const auto item = static_cast<py::ssize_t>(sizeof(double));
    // Piece steps in doubles while NumPy counts strides in bytes. A 3 x 2 block has strides 16 and
    // 8 in C order, giving steps 2 and 1, and strides 8 and 24 in Fortran order, giving steps 1
    // and 3.
    if (block.strides(0) % item != 0 || block.strides(1) % item != 0)
        throw py::type_error("a piece's strides must be whole doubles");
    return {static_cast<const double *>(block.data()), block.shape(0), block.shape(1), block.strides(0) / item,
            block.strides(1) / item};
}

// Only the length is tested. The node numbers themselves may be anything, because the passes skip
// rows whose node is outside the ones they were asked about.
void check_rows(const Int32s &node_of, const vorn::python::Piece &piece) {
    if (node_of.ndim() != 1 || node_of.shape(0) != piece.rows)
        throw py::value_error("one node number per row of the piece is needed");
}

// The library's initialiser runs first, so fields not assigned below still hold its defaults. The
// control borrows the kinds array instead of copying it, so that array must outlive the control;
// an empty array is passed on as a null pointer.
vorn_tree_control control_of(std::int32_t criterion, std::int32_t categories, const Int32s &kinds,
                             std::int32_t min_size, std::int32_t max_depth, double min_decrease, std::int32_t threads) {
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.criterion = criterion;
    control.categories = categories;
    control.variable_kinds = kinds.size() != 0 ? kinds.data() : nullptr;
    control.min_size = min_size;
    control.max_depth = max_depth;
    control.min_decrease = min_decrease;
    control.threads = threads;
    return control;
}

// ------------------------------------------------------------ engine pieces

bool may_search(std::int32_t min_size, std::int32_t max_depth, bool tree_root, std::int32_t size, std::int32_t depth,
                double root_criterion) {
    // The temporary empty kinds array is gone after this statement, which does no harm because
    // control_of stores a null pointer for it. Criterion, categories and the minimum decrease are
    // fixed at zero, as callers of this rule do not supply them.
    const vorn_tree_control control = control_of(0, 0, Int32s(0), min_size, max_depth, 0.0, 1);
    return vorn_tree_may_search(&control, tree_root ? 1 : 0, size, depth, root_criterion) != 0;
}

bool splittable(std::int32_t min_size, std::int32_t max_depth, double min_decrease, std::int32_t size,
                std::int32_t depth, double root_criterion, bool searched, std::int32_t left_size,
                double node_criterion, double split_criterion) {
    // Unlike may_search, this rule is given the caller's min_decrease. The criterion, categories
    // and kinds are again placeholders, and the numbers describing the node and its split travel
    // as separate arguments.
    const vorn_tree_control control = control_of(0, 0, Int32s(0), min_size, max_depth, min_decrease, 1);
    return vorn_tree_splittable(&control, size, depth, root_criterion, searched ? 1 : 0, left_size, node_criterion,
                                split_criterion) != 0;
}

// The peak of vorn_tree_grow as the Python package calls it: missing values
// kept, with max_surrogates surrogates per split.
double tree_bytes(std::int32_t n, std::int32_t p, std::int32_t criterion, std::int32_t categories, const Int32s &kinds,
                  std::int32_t threads, std::int32_t max_surrogates) {
    // The minimum size of 2 and depth of 4 are constants here, so the result cannot reflect the
    // limits of the caller's tree. The missing-value and surrogate fields are outside control_of's
    // arguments and are set afterwards, before the library reads them.
    vorn_tree_control control = control_of(criterion, categories, kinds, 2, 4, 0.0, threads);
    control.missing_values = VORN_MISSING_SURROGATES;
    control.max_surrogates = max_surrogates;
    return vorn_tree_bytes(n, p, &control);
}

double variable_term(const Doubles &values) {
    double term = 0.0;
    vorn_status status;
    {
        // Nothing inside this block may create or change Python objects. The status is carried out
        // of it, so that the error is raised with the GIL held again.
        py::gil_scoped_release released;
        status = vorn_variable_term(values.data(), static_cast<std::int32_t>(values.size()), 0, &term);
    }
    if (status != VORN_OK) throw py::value_error("a term needs one value or more");
    return term;
}

double criterion_from_terms(const Doubles &terms, std::int32_t count, std::int32_t kind, std::int32_t divisor) {
    // The number of terms is taken from the array, while count is a separate quantity handed on
    // unchanged.
    return vorn_criterion_from_terms(terms.data(), static_cast<std::int32_t>(terms.size()), count, kind, divisor);
}

py::array_t<std::uint32_t> index_order(const Doubles &values) {
    // The library takes the length as a 32-bit signed integer, so the bound keeps the cast below
    // from changing it. An empty array is refused here too, before anything is allocated.
    if (values.size() < 1 || values.size() > INT32_MAX) throw py::value_error("an order needs 1 to 2^31 - 1 values");
    // The result is allocated while the GIL is held, because making a NumPy array needs the
    // interpreter; the released block then writes through a plain pointer.
    py::array_t<std::uint32_t> order(values.size());
    std::uint32_t *out = order.mutable_data();
    {
        py::gil_scoped_release released;
        vorn_index_order(values.data(), static_cast<std::int32_t>(values.size()), out);
    }
    return order;
}

// For each cut L of `order`: the variance of column[order[0 .. L-1]] and of
// column[order[L ..]], by the library's two passes in that order.
py::tuple cut_terms(const Doubles &column, const UInt32s &order, const Int64s &cuts) {
    const auto m = static_cast<std::int64_t>(order.size());
    const std::uint32_t *o = order.data();
    // The whole order is checked before any work, because its entries index the column directly in
    // the passes below. Repeated positions are accepted, and the order may be shorter than the
    // column.
    for (std::int64_t r = 0; r < m; ++r)
        if (o[r] >= column.size()) throw py::value_error("the order holds a position outside the column");
    py::array_t<double> left(cuts.size()), right(cuts.size());
    double *l = left.mutable_data(), *r = right.mutable_data();
    const std::int64_t *at = cuts.data();
    // With m = 5 the permitted cuts are 1 to 4. A cut of 0 or 5 would ask for the variance of no
    // rows at all on one side.
    for (py::ssize_t c = 0; c < cuts.size(); ++c)
        if (at[c] < 1 || at[c] >= m) throw py::value_error("a cut must leave an observation on each side");
    {
        py::gil_scoped_release released;
        // The first pass forms the sum and from it the mean; the second gathers e and q around
        // that mean. The passes must run in this order, and e, q and sum start from zero on each
        // call because the library functions add to them.
        const auto variance = [&](const std::uint32_t *rows, std::int64_t count) {
            double sum = 0.0, e = 0.0, q = 0.0;
            vorn_add_values(&sum, column.data(), rows, count);
            vorn_add_deviations(&e, &q, vorn_pass_mean(sum, count), column.data(), rows, count);
            return vorn_pass_variance(e, q, count);
        };
        // Each cut is worked out from scratch, so cuts may come in any order and may repeat, at
        // the cost of reading all m rows for each. With m = 5 and a cut of 2, the left side reads
        // order[0..1] and the right side the 3 entries from order[2].
        for (py::ssize_t c = 0; c < cuts.size(); ++c) {
            l[c] = variance(o, at[c]);
            r[c] = variance(o + at[c], m - at[c]);
        }
    }
    return py::make_tuple(left, right);
}

// Turns the library's three output parameters into the tuple (threshold, cutpoint, inclusive),
// with the last as a Python bool.
py::tuple cut_of(double below, double above) {
    double threshold = 0.0, cutpoint = 0.0;
    std::int32_t inclusive = 0;
    vorn_cut_of(below, above, &threshold, &cutpoint, &inclusive);
    return py::make_tuple(threshold, cutpoint, inclusive != 0);
}

bool filter_range(std::int32_t node_size, const Doubles &largest) {
    // The number of variables is the length of largest, so callers must pass exactly one magnitude
    // per variable.
    return vorn_filter_range(node_size, static_cast<std::int32_t>(largest.size()), largest.data()) != 0;
}

// The library receives bare pointers and cannot see lengths, so they are compared here first. For
// 3 cuts of 2 variables, count and z need 3 values each and sums needs 6. Only sizes are tested,
// so sums may arrive flat or as a rows x p table, which the C-order argument type lays out cut
// after cut.
void check_sums(const Doubles &count, const Doubles &z, const Doubles &sums, py::ssize_t rows, py::ssize_t p) {
    if (count.size() != rows || z.size() != rows || sums.size() != rows * p)
        throw py::value_error("counts, z and sums must be given for every cut (sums: p per cut)");
}

py::tuple cut_intervals(std::int32_t node_size, const Doubles &largest, const Doubles &left_count,
                        const Doubles &left_z, const Doubles &left_sums, const Doubles &right_count,
                        const Doubles &right_z, const Doubles &right_sums) {
    // The cut and variable counts come from left_count and largest, and every other array is
    // measured against them. Testing both sides with the same two numbers also ensures that left
    // and right describe equally many cuts.
    const py::ssize_t cuts = left_count.size(), p = largest.size();
    check_sums(left_count, left_z, left_sums, cuts, p);
    check_sums(right_count, right_z, right_sums, cuts, p);
    py::array_t<double> low(cuts), high(cuts);
    double *lo = low.mutable_data(), *hi = high.mutable_data();
    {
        py::gil_scoped_release released;
        // One call fills both ends for all cuts. Entry c of low and high belongs to entry c of the
        // inputs, so the caller's order of cuts is kept.
        vorn_cut_intervals(cuts, static_cast<std::int32_t>(p), node_size, largest.data(), left_count.data(),
                           left_z.data(), left_sums.data(), right_count.data(), right_z.data(), right_sums.data(), lo,
                           hi);
    }
    return py::make_tuple(low, high);
}

py::array_t<double> gap_low_ends(std::int32_t node_size, const Doubles &largest, const Doubles &before_count,
                                 const Doubles &before_z, const Doubles &before_sums, const Doubles &after_count,
                                 const Doubles &after_z, const Doubles &after_sums, const Doubles &gap_count,
                                 const Doubles &gap_z) {
    // gap_count sets the number of gaps and so needs no test of its own. The sums before and after
    // each gap are checked like the sides of a cut, with p values per gap, while the gap itself
    // brings only a count and a z.
    const py::ssize_t gaps = gap_count.size(), p = largest.size();
    check_sums(before_count, before_z, before_sums, gaps, p);
    check_sums(after_count, after_z, after_sums, gaps, p);
    if (gap_z.size() != gaps) throw py::value_error("one z per gap is needed");
    py::array_t<double> low(gaps);
    double *lo = low.mutable_data();
    {
        py::gil_scoped_release released;
        vorn_gap_low_ends(gaps, static_cast<std::int32_t>(p), node_size, largest.data(), before_count.data(),
                          before_z.data(), before_sums.data(), after_count.data(), after_z.data(), after_sums.data(),
                          gap_count.data(), gap_z.data(), lo);
    }
    return low;
}

py::dict counted_node(std::int32_t n, std::int32_t p, const Int64s &pairs, std::int32_t categories,
                      const Int32s &kinds, std::int32_t min_size, bool search) {
    // p is widened before the multiplication, so the product is not formed in 32 bits. With p = 2
    // and 3 categories there are 6 cells and 36 pair counts, the layout that summarise_nodes
    // returns as pairs; counts from several pieces must be added up before this call.
    const auto cells = static_cast<py::ssize_t>(p) * categories;
    if (pairs.size() != cells * cells) throw py::value_error("the pair counts must hold (p k)^2 cells");
    if (kinds.size() != 0 && kinds.size() != p) throw py::value_error("one variable kind per variable, or none");
    // The control points into kinds, which is a parameter and so lives until the call is over. The
    // depth limit of 4 is a constant, whereas min_size comes from the caller.
    const vorn_tree_control control =
        control_of(VORN_CRITERION_CATEGORICAL, categories, kinds, min_size, 4, 0.0, 1);
    vorn_node_findings f;
    py::array_t<std::uint8_t> sides(categories);
    // Zeroing the message makes its text empty, so the error path below can tell whether the
    // library wrote one and otherwise falls back on the status name.
    vorn_message message{};
    vorn_status status;
    {
        py::gil_scoped_release released;
        status = vorn_counted_node(n, p, pairs.data(), &control, search ? 1 : 0, &f, sides.mutable_data(), &message);
    }
    // The status is examined before any field of f is read. Lack of memory becomes Python's
    // MemoryError through std::bad_alloc, and other failures become a ValueError.
    if (status != VORN_OK) {
        if (status == VORN_OUT_OF_MEMORY) throw std::bad_alloc();
        throw py::value_error(message.text[0] != '\0' ? message.text : vorn_status_name(status));
    }
    py::dict out;
    out["criterion"] = f.criterion;
    out["node_criterion"] = f.node_criterion;
    out["searched"] = f.searched != 0;
    out["variable"] = f.variable;
    out["threshold"] = f.threshold;
    out["split_criterion"] = f.split_criterion;
    out["left_size"] = f.left_size;
    out["cutpoint"] = f.cutpoint;
    out["inclusive"] = f.inclusive != 0;
    out["subset"] = f.subset != 0;
    out["sides"] = sides;
    return out;
}

using UInt8s = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;

// One variable's surrogate candidate for a primary split (vorn/pieces.h):
// None where the variable is not kept, else its fields and, for a factor,
// its level sides.
py::object surrogate_candidate(const Doubles &values, const UInt8s &primary_sides, std::int32_t kind,
                               std::int32_t categories) {
    // Both arrays must be one-dimensional and equally long, since the library gets a single length
    // for the two. The upper bound keeps that length within its 32-bit parameter.
    if (values.ndim() != 1 || primary_sides.ndim() != 1 || values.size() != primary_sides.size() ||
        values.size() < 1 || values.size() > INT32_MAX)
        throw py::value_error("a surrogate candidate needs 1 to 2^31 - 1 values and one primary side each");
    std::int32_t kept = 0;
    vorn_surrogate c{};
    // A variable without categories still gets one element, so the library is handed a pointer to
    // real storage even when categories is 0.
    py::array_t<std::uint8_t> sides(std::max(categories, 1));
    vorn_message message{};
    vorn_status status;
    {
        py::gil_scoped_release released;
        status = vorn_surrogate_candidate(values.data(), primary_sides.data(), static_cast<std::int32_t>(values.size()),
                                          kind, categories, &kept, &c, sides.mutable_data(), &message);
    }
    if (status != VORN_OK) {
        if (status == VORN_OUT_OF_MEMORY) throw std::bad_alloc();
        throw py::value_error(message.text[0] != '\0' ? message.text : vorn_status_name(status));
    }
    // None is an ordinary answer and not an error: failures have already raised above, so kept is
    // consulted only after a successful call.
    if (kept == 0) return py::none();
    py::dict out;
    out["subset"] = c.subset != 0;
    out["threshold"] = c.threshold;
    out["cutpoint"] = c.cutpoint;
    out["inclusive"] = c.inclusive != 0;
    out["low_left"] = c.low_left != 0;
    out["agreeing"] = c.agreeing;
    out["observed"] = c.observed;
    out["primary_left"] = c.primary_left;
    // This key is set whatever the variable's kind, and its array has max(categories, 1) elements.
    out["sides"] = sides;
    return out;
}

// The positions of the kept candidates that are a split's surrogates, in
// rank order: (variable, agreeing) pairs in, at most `capacity` out.
py::list rank_surrogates(const Int32s &variables, const Int32s &agreeing, std::int32_t capacity) {
    if (variables.size() != agreeing.size()) throw py::value_error("one agreement count per variable is needed");
    py::list out;
    const auto count = static_cast<std::int32_t>(variables.size());
    // Returning early keeps the library from being called with empty vectors or a capacity below
    // one; the caller gets an empty list in both cases.
    if (count == 0 || capacity < 1) return out;
    // The new candidates start out zeroed, and only the two fields given by the caller are filled
    // in. Ranking therefore has nothing else to tell candidates apart, apart from their position.
    std::vector<vorn_surrogate> candidates(static_cast<std::size_t>(count));
    for (std::int32_t c = 0; c < count; ++c) {
        candidates[static_cast<std::size_t>(c)].variable = variables.data()[c];
        candidates[static_cast<std::size_t>(c)].agreeing = agreeing.data()[c];
    }
    // There is room for every candidate, even if capacity allows fewer back. The entries are
    // positions in the input arrays, not variable numbers: a 2 means the third pair, and the
    // caller looks up variables[2].
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    const std::int32_t kept = vorn_rank_surrogates(candidates.data(), count, capacity, order.data());
    for (std::int32_t s = 0; s < kept; ++s) out.append(order[static_cast<std::size_t>(s)]);
    return out;
}

// ------------------------------------------------------------- piece passes

py::list summarise_nodes(const py::array &block, const Int32s &node_of, const Int32s &slot_of, std::int64_t slots,
                         std::int64_t samples, std::int32_t k) {
    const vorn::python::Piece piece = piece_of(block);
    check_rows(node_of, piece);
    std::vector<vorn::python::NodeSummary> found;
    {
        py::gil_scoped_release released;
        // The length of slot_of serves as the number of nodes, so rows of nodes beyond it are
        // ignored. The missing flag keeps its default of false, so pairs has k cells per variable
        // and a NaN is left out of the pair counts.
        found = vorn::python::summarise_nodes(piece, node_of.data(), slot_of.data(), slot_of.size(), slots, samples, k);
    }
    py::list out;
    for (const auto &s : found) {
        py::dict d;
        d["count"] = s.count;
        d["sum"] = copied(s.sum);
        d["largest"] = copied(s.largest);
        d["low"] = copied(s.low);
        d["high"] = copied(s.high);
        // The samples lie variable after variable, so a C-order reshape to p x taken puts one
        // variable in each row. A node with no rows here gives a p x 0 array.
        d["samples"] = copied(s.samples).reshape({static_cast<py::ssize_t>(piece.p), static_cast<py::ssize_t>(s.taken)});
        // The key is absent when no pairs were counted, as with k = 0, so the caller must test for
        // it. The counts are returned flat.
        if (!s.pairs.empty()) d["pairs"] = copied(s.pairs);
        out.append(d);
    }
    return out;
}

// tasks: (node, variable, centres, edges, active) for each split variable of each node.
py::list cell_sums(const py::array &block, const Int32s &node_of, const py::list &tasks) {
    const vorn::python::Piece piece = piece_of(block);
    check_rows(node_of, piece);
    // The tasks hold raw pointers into these arrays. Casting may produce a converted copy that
    // nothing else refers to, so the two vectors keep each array alive until the pass is over.
    std::vector<Doubles> keep_doubles;
    std::vector<py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>> keep_active;
    std::vector<vorn::python::CellTask> work;
    // Reserving two places per task matters for more than speed: centres below is a reference into
    // keep_doubles, and the push of the edges would invalidate it if the vector had to grow.
    keep_doubles.reserve(2 * tasks.size());
    keep_active.reserve(tasks.size());
    for (const py::handle item : tasks) {
        const py::tuple t = py::reinterpret_borrow<py::tuple>(item);
        const auto node = t[0].cast<std::int32_t>(), variable = t[1].cast<std::int32_t>();
        keep_doubles.push_back(t[2].cast<Doubles>());
        const Doubles &centres = keep_doubles.back();
        keep_doubles.push_back(t[3].cast<Doubles>());
        const Doubles &edges = keep_doubles.back();
        keep_active.push_back(t[4].cast<py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>>());
        const auto &active = keep_active.back();
        // One flag more than edges is needed because n edges bound n + 1 cells: edges 1 and 3 make
        // three cells. The search in the pass can return any index from 0 to n, and this test
        // ensures that active has an entry for each.
        if (centres.size() != piece.p || variable < 0 || variable >= piece.p || active.size() != edges.size() + 1)
            throw py::value_error("a cell task needs p centres, a variable of the piece and one flag per cell");
        // The cell count is the number of flags, from which the pass derives how many edges to
        // search.
        work.push_back({node, variable, centres.data(), edges.data(), active.data(), active.size()});
    }
    std::vector<vorn::python::CellSums> found;
    {
        py::gil_scoped_release released;
        found = vorn::python::cell_sums(piece, node_of.data(), work);
    }
    py::list out;
    // Results come back in the order of the tasks, which is how the caller matches them, since the
    // node and variable are not repeated in the dict.
    for (const auto &c : found) {
        py::dict d;
        d["count"] = copied(c.count);
        d["z"] = copied(c.z);
        d["low"] = copied(c.low);
        d["high"] = copied(c.high);
        // The sums are stored cell after cell with p values each, so the C-order reshape gives one
        // row per cell.
        d["sums"] = copied(c.sums).reshape({static_cast<py::ssize_t>(c.count.size()), static_cast<py::ssize_t>(piece.p)});
        out.append(d);
    }
    return out;
}

py::tuple fetch_rows(const py::array &block, const Int32s &node_of, std::int32_t node, std::int32_t j,
                     const Doubles &centres, const Doubles &low, const Doubles &high) {
    const vorn::python::Piece piece = piece_of(block);
    check_rows(node_of, piece);
    // Every pointer handed to the pass is measured here: centres is read p times per fetched row,
    // j selects a column, and low and high are read in step. Having no ranges at all is allowed
    // and fetches nothing.
    if (centres.size() != piece.p || low.size() != high.size() || j < 0 || j >= piece.p)
        throw py::value_error("fetching rows needs p centres, a variable of the piece and matching ranges");
    vorn::python::FetchedRows found;
    {
        py::gil_scoped_release released;
        found = vorn::python::fetch_rows(piece, node_of.data(), node, j, centres.data(), low.data(), high.data(),
                                         low.size());
    }
    // The row count is taken from x, which has one entry per fetched row, so y still becomes a
    // proper 0 x p table when no row matched.
    return py::make_tuple(copied(found.x),
                          copied(found.y).reshape({static_cast<py::ssize_t>(found.x.size()), static_cast<py::ssize_t>(piece.p)}),
                          copied(found.r));
}

// A running total updated in place: refused unless it is exactly the array
// written (a converted copy would take the update instead).
template <typename T>
T *in_place(py::array a, int flags, const char *what) {
    // Element type, memory order and writability are all tested, but not the shape, which callers
    // compare beforehand. The array handle is passed by value, yet it refers to the caller's
    // object, so the returned pointer leads to the caller's own memory.
    if (!py::isinstance<py::array_t<T>>(a) || !(a.flags() & flags) || !a.writeable())
        throw py::type_error(std::string(what) + " must be a writeable array of the right type and memory order");
    return static_cast<T *>(a.mutable_data());
}

// Each leaf's counts and sums, then its squared deviations, added piece
// after piece to running totals (table_passes.hpp).
void add_leaf_sums(const py::array_t<double, py::array::f_style | py::array::forcecast> &data, const Int32s &leaf,
                   const py::array &count, const py::array &sums) {
    const std::int32_t leaves = static_cast<std::int32_t>(count.size());
    // data may be a converted Fortran-order copy, because it is only read. The totals arrive as
    // plain py::array, so that no conversion can detach them from the caller's arrays.
    if (data.ndim() != 2 || leaf.size() != data.shape(0) || sums.ndim() != 2 || sums.shape(0) != leaves ||
        sums.shape(1) != data.shape(1))
        throw py::value_error("leaf sums need one leaf per row and a leaves x p table");
    // Leaf numbers are used as positions in the totals, so all are checked before the first
    // addition; a bad one raises with the totals still untouched.
    for (py::ssize_t i = 0; i < leaf.size(); ++i)
        if (leaf.data()[i] < 0 || leaf.data()[i] >= leaves) throw py::value_error("a leaf number lies outside 0..leaves - 1");
    // Both pointers are obtained before the GIL is released, since in_place inspects Python
    // objects and may throw. If the second is refused, nothing has been added yet.
    std::int64_t *c = in_place<std::int64_t>(count, py::array::c_style, "the counts");
    double *s = in_place<double>(sums, py::array::f_style, "the sums");
    py::gil_scoped_release released;
    vorn::python::add_leaf_sums(data.data(), data.shape(0), data.shape(1), leaf.data(), leaves, c, s, 1);
}

void add_leaf_squares(const py::array_t<double, py::array::f_style | py::array::forcecast> &data, const Int32s &leaf,
                      const py::array_t<double, py::array::f_style | py::array::forcecast> &means,
                      const py::array &m2) {
    const auto leaves = static_cast<std::int32_t>(means.shape(0));
    // The squares are taken around finished means, so counts and sums of all pieces must be
    // complete and turned into means before the first piece is passed here. means is only read and
    // may be a converted copy; m2 is the running total and must be the caller's own array.
    if (data.ndim() != 2 || leaf.size() != data.shape(0) || means.ndim() != 2 || means.shape(1) != data.shape(1) ||
        m2.ndim() != 2 || m2.shape(0) != leaves || m2.shape(1) != data.shape(1))
        throw py::value_error("leaf squares need one leaf per row and leaves x p tables");
    for (py::ssize_t i = 0; i < leaf.size(); ++i)
        if (leaf.data()[i] < 0 || leaf.data()[i] >= leaves) throw py::value_error("a leaf number lies outside 0..leaves - 1");
    double *out = in_place<double>(m2, py::array::f_style, "the sums of squares");
    py::gil_scoped_release released;
    vorn::python::add_leaf_squares(data.data(), data.shape(0), data.shape(1), leaf.data(), leaves, means.data(), out,
                                   1);
}

void leaf_means(const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> &count,
                const py::array &sums) {
    if (sums.ndim() != 2 || sums.shape(0) != count.size()) throw py::value_error("leaf means need a leaves x p table");
    // The library function gets no other output than this pointer, so the means take the place of
    // the sums in the caller's array. Call it once, after the last piece has been added.
    double *s = in_place<double>(sums, py::array::f_style, "the sums");
    vorn::python::leaf_means(count.data(), static_cast<std::int32_t>(count.size()), sums.shape(1), s);
}

}  // namespace

// Python callers use the names given here, which differ in places from the C++ parameters: k is
// categories, j is variable and kinds is variable_kinds. The order of the py::arg entries must
// follow the order of the function's parameters, because pybind11 pairs them by position.
void bind_pieces(py::module_ &module) {
    module.def("may_search", &may_search, py::arg("min_size"), py::arg("max_depth"), py::arg("tree_root"),
               py::arg("size"), py::arg("depth"), py::arg("root_criterion"));
    module.def("splittable", &splittable, py::arg("min_size"), py::arg("max_depth"), py::arg("min_decrease"),
               py::arg("size"), py::arg("depth"), py::arg("root_criterion"), py::arg("searched"), py::arg("left_size"),
               py::arg("node_criterion"), py::arg("split_criterion"));
    // This library function takes and returns plain numbers, so it is bound directly, without a
    // wrapper above.
    module.def("split_decrease", &vorn_tree_split_decrease, py::arg("size"), py::arg("node_criterion"),
               py::arg("split_criterion"));
    // Leaving out max_surrogates asks for the memory of a tree without surrogates.
    module.def("tree_bytes", &tree_bytes, py::arg("n"), py::arg("p"), py::arg("criterion"), py::arg("categories"),
               py::arg("variable_kinds"), py::arg("threads"), py::arg("max_surrogates") = 0);
    module.def("variable_term", &variable_term, py::arg("values"));
    module.def("criterion_from_terms", &criterion_from_terms, py::arg("terms"), py::arg("count"), py::arg("kind"),
               py::arg("divisor"));
    module.def("index_order", &index_order, py::arg("values"));
    module.def("cut_terms", &cut_terms, py::arg("column"), py::arg("order"), py::arg("cuts"));
    module.def("cut_of", &cut_of, py::arg("below"), py::arg("above"));
    module.def("filter_range", &filter_range, py::arg("node_size"), py::arg("largest"));
    module.def("cut_intervals", &cut_intervals, py::arg("node_size"), py::arg("largest"), py::arg("left_count"),
               py::arg("left_z"), py::arg("left_sums"), py::arg("right_count"), py::arg("right_z"),
               py::arg("right_sums"));
    module.def("gap_low_ends", &gap_low_ends, py::arg("node_size"), py::arg("largest"), py::arg("before_count"),
               py::arg("before_z"), py::arg("before_sums"), py::arg("after_count"), py::arg("after_z"),
               py::arg("after_sums"), py::arg("gap_count"), py::arg("gap_z"));
    module.def("counted_node", &counted_node, py::arg("n"), py::arg("p"), py::arg("pairs"), py::arg("categories"),
               py::arg("variable_kinds"), py::arg("min_size"), py::arg("search"));
    module.def("surrogate_candidate", &surrogate_candidate, py::arg("values"), py::arg("primary_sides"),
               py::arg("kind"), py::arg("categories"));
    module.def("rank_surrogates", &rank_surrogates, py::arg("variables"), py::arg("agreeing"), py::arg("capacity"));
    module.def("summarise_nodes", &summarise_nodes, py::arg("block"), py::arg("node_of"), py::arg("slot_of"),
               py::arg("slots"), py::arg("samples"), py::arg("categories"));
    module.def("cell_sums", &cell_sums, py::arg("block"), py::arg("node_of"), py::arg("tasks"));
    module.def("fetch_rows", &fetch_rows, py::arg("block"), py::arg("node_of"), py::arg("node"), py::arg("variable"),
               py::arg("centres"), py::arg("low"), py::arg("high"));
    // The three leaf functions form a sequence: add_leaf_sums for each piece, leaf_means once,
    // then add_leaf_squares for each piece again with the same leaf numbers.
    module.def("add_leaf_sums", &add_leaf_sums, py::arg("data"), py::arg("leaf"), py::arg("count"), py::arg("sums"));
    module.def("leaf_means", &leaf_means, py::arg("count"), py::arg("sums"));
    module.def("add_leaf_squares", &add_leaf_squares, py::arg("data"), py::arg("leaf"), py::arg("means"),
               py::arg("m2"));
}
