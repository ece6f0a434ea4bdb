// vorn._engine: the tree engine for Python, bound through its C interface
// (vorn/tree.h). One call grows a whole tree of a column-major float64
// matrix with the GIL released while the engine works, Ctrl-C reaching it
// through its cancellation check, and returns the nodes as NumPy arrays;
// the other calls are passes over a table that the Python layer needs
// (standardisation with the R package's arithmetic, a transposition, each
// leaf's moments). The Python layer validates every argument first; the
// engine checks them again and refuses with a message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "standardise.hpp"
#include "table_passes.hpp"
#include "vorn/tree.h"

namespace py = pybind11;

namespace {

// A read-only view of a 2-D float64 array in column-major order, refused
// (TypeError) in any other form: the Python layer makes it so, copying only
// where the layout needs it.
struct ColumnMajor {
    const double *data;
    std::int64_t n, p;
};

ColumnMajor column_major(const py::array &array) {
    if (array.ndim() != 2 || !py::isinstance<py::array_t<double>>(array) ||
        !(array.flags() & py::array::f_style))
        throw py::type_error("the engine reads a 2-D float64 array in column-major (Fortran) order");
    return {static_cast<const double *>(array.data()), array.shape(0), array.shape(1)};
}

// The engine's arrays of one tree, copied into NumPy arrays.
template <typename T>
py::array_t<T> copied(const T *values, std::int64_t count) {
    py::array_t<T> out(static_cast<py::ssize_t>(count));
    if (count > 0) std::memcpy(out.mutable_data(), values, static_cast<std::size_t>(count) * sizeof(T));
    return out;
}

py::dict tree_dict(const vorn_tree *tree) {
    const std::int64_t m = vorn_tree_node_count(tree);
    py::dict out;
    out["n"] = copied(vorn_tree_sizes(tree), m);
    out["depth"] = copied(vorn_tree_depths(tree), m);
    out["parent"] = copied(vorn_tree_parents(tree), m);
    out["left"] = copied(vorn_tree_lefts(tree), m);
    out["right"] = copied(vorn_tree_rights(tree), m);
    out["criterion"] = copied(vorn_tree_criteria(tree), m);
    out["node_criterion"] = copied(vorn_tree_node_criteria(tree), m);
    out["variable"] = copied(vorn_tree_variables(tree), m);
    out["threshold"] = copied(vorn_tree_thresholds(tree), m);
    out["split_criterion"] = copied(vorn_tree_split_criteria(tree), m);
    out["left_size"] = copied(vorn_tree_left_sizes(tree), m);
    out["cutpoint"] = copied(vorn_tree_cutpoints(tree), m);
    out["inclusive"] = copied(vorn_tree_inclusive(tree), m);
    const std::int64_t *offsets = vorn_tree_left_level_offsets(tree);
    out["left_level_offsets"] = copied(offsets, m + 1);
    out["left_levels"] = copied(vorn_tree_left_levels(tree), offsets[m]);
    out["leaf_of"] = copied(vorn_tree_leaf_of(tree), vorn_tree_observation_count(tree));
    // Missing values: per node, per surrogate, per level a subset surrogate lists.
    const std::int64_t s = vorn_tree_surrogate_count(tree);
    const std::int64_t *level_offsets = vorn_tree_surrogate_level_offsets(tree);
    out["blind_left"] = copied(vorn_tree_blind_left(tree), m);
    out["observed_left"] = copied(vorn_tree_observed_lefts(tree), m);
    out["observed_right"] = copied(vorn_tree_observed_rights(tree), m);
    out["surrogate_offsets"] = copied(vorn_tree_surrogate_offsets(tree), m + 1);
    out["surrogate_variable"] = copied(vorn_tree_surrogate_variables(tree), s);
    out["surrogate_subset"] = copied(vorn_tree_surrogate_subsets(tree), s);
    out["surrogate_threshold"] = copied(vorn_tree_surrogate_thresholds(tree), s);
    out["surrogate_cutpoint"] = copied(vorn_tree_surrogate_cutpoints(tree), s);
    out["surrogate_inclusive"] = copied(vorn_tree_surrogate_inclusive(tree), s);
    out["surrogate_low_left"] = copied(vorn_tree_surrogate_low_left(tree), s);
    out["surrogate_agreeing"] = copied(vorn_tree_surrogate_agreeing(tree), s);
    out["surrogate_observed"] = copied(vorn_tree_surrogate_observed(tree), s);
    out["surrogate_primary_left"] = copied(vorn_tree_surrogate_primary_lefts(tree), s);
    out["surrogate_level_offsets"] = copied(level_offsets, s + 1);
    out["surrogate_levels"] = copied(vorn_tree_surrogate_levels(tree), level_offsets[s]);
    out["surrogate_level_left"] = copied(vorn_tree_surrogate_level_left(tree), level_offsets[s]);
    out["variable_weights"] = copied(vorn_tree_variable_weights(tree), vorn_tree_variable_count(tree));
    return out;
}

// What the host's hooks hold during one growth: the Python error that
// stopped it (a KeyboardInterrupt from Ctrl-C, or what the progress
// callable raised), and that callable.
struct Host {
    py::object progress;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;

    bool failed() const { return type != nullptr; }
    void keep_error() { PyErr_Fetch(&type, &value, &traceback); }
    [[noreturn]] void raise() {
        PyErr_Restore(type, value, traceback);
        type = value = traceback = nullptr;
        throw py::error_already_set();
    }
    ~Host() {
        if (type != nullptr) {
            py::gil_scoped_acquire gil;
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
        }
    }
};

// Called by the engine on the calling thread, which holds no GIL while the
// engine works: Python's signal handlers run here (Ctrl-C raises
// KeyboardInterrupt), and an error stops the growth.
int cancel_check(void *data) noexcept {
    Host &host = *static_cast<Host *>(data);
    py::gil_scoped_acquire gil;
    if (host.failed()) return 1;
    if (PyErr_CheckSignals() != 0) {
        host.keep_error();
        return 1;
    }
    return 0;
}

void progress_report(void *data, const vorn_progress *progress) noexcept {
    Host &host = *static_cast<Host *>(data);
    py::gil_scoped_acquire gil;
    if (host.failed() || host.progress.is_none()) return;
    try {
        host.progress(progress->stage, progress->depth, progress->rounds, progress->nodes,
                      progress->nodes_searched, progress->leaves, progress->elapsed_seconds);
    } catch (py::error_already_set &error) {
        error.restore();
        host.keep_error();
    }
}

[[noreturn]] void raise_status(vorn_status status, const vorn_message &message) {
    PyObject *type = status == VORN_INVALID_INPUT   ? PyExc_ValueError
                     : status == VORN_OUT_OF_MEMORY ? PyExc_MemoryError
                     : status == VORN_CANCELLED     ? PyExc_KeyboardInterrupt
                                                    : PyExc_RuntimeError;
    PyErr_SetString(type, message.text[0] != '\0' ? message.text : vorn_status_name(status));
    throw py::error_already_set();
}

// Grows the tree of a column-major float64 matrix. `variable_kinds`,
// `variable_categories` and `variable_weights` are each empty or hold one
// entry per variable: its vorn_variable_kind (empty: every variable of the
// criterion's own kind), its categories (mixed criterion; empty: every
// categorical variable has `categories`) and its weight (empty: 1 each, or
// the mixed criterion's default weights); `progress` is None or a callable
// taking the engine's progress fields (stage, depth, rounds, nodes, nodes
// searched, leaves, seconds). NaN values are missing values, placed by at
// most `max_surrogates` surrogate splits per split.
py::dict grow_tree(const py::array &data, std::int32_t criterion, std::int32_t categories,
                   const py::array_t<std::int32_t, py::array::c_style | py::array::forcecast> &variable_kinds,
                   const py::array_t<std::int32_t, py::array::c_style | py::array::forcecast> &variable_categories,
                   const py::array_t<double, py::array::c_style | py::array::forcecast> &variable_weights,
                   std::int32_t min_size, std::int32_t max_depth, double min_decrease, std::int32_t max_leaves,
                   std::int32_t threads, const py::object &progress, std::int32_t max_surrogates) {
    const ColumnMajor matrix = column_major(data);
    if (matrix.n > INT32_MAX || matrix.p > INT32_MAX)
        throw py::value_error("the data must have at most 2^31 - 1 values");
    if (variable_kinds.size() != 0 && variable_kinds.size() != matrix.p)
        throw py::value_error("one variable kind per variable, or none, is needed");
    if (variable_categories.size() != 0 && variable_categories.size() != matrix.p)
        throw py::value_error("one number of categories per variable, or none, is needed");
    if (variable_weights.size() != 0 && variable_weights.size() != matrix.p)
        throw py::value_error("one weight per variable, or none, is needed");
    Host host;
    host.progress = progress;
    vorn_tree_control control;
    vorn_tree_control_init(&control);
    control.criterion = criterion;
    control.categories = categories;
    control.variable_kinds = variable_kinds.size() != 0 ? variable_kinds.data() : nullptr;
    control.variable_categories = variable_categories.size() != 0 ? variable_categories.data() : nullptr;
    control.variable_weights = variable_weights.size() != 0 ? variable_weights.data() : nullptr;
    control.min_size = min_size;
    control.max_depth = max_depth;
    control.min_decrease = min_decrease;
    control.max_leaves = max_leaves;
    control.threads = threads;
    control.missing_values = VORN_MISSING_SURROGATES;
    control.max_surrogates = max_surrogates;
    control.cancelled = &cancel_check;
    control.progress = progress.is_none() ? nullptr : &progress_report;
    control.host = &host;
    vorn_tree *grown = nullptr;
    vorn_message message{};
    vorn_status status;
    {
        py::gil_scoped_release released;
        status = vorn_tree_grow(matrix.data, static_cast<std::int32_t>(matrix.n),
                                static_cast<std::int32_t>(matrix.p), &control, &grown, &message);
    }
    std::unique_ptr<vorn_tree, void (*)(vorn_tree *)> tree(grown, &vorn_tree_free);
    if (host.failed()) host.raise();
    if (status != VORN_OK) raise_status(status, message);
    return tree_dict(tree.get());
}

py::tuple standardise(const py::array &data) {
    const ColumnMajor matrix = column_major(data);
    py::array_t<double, py::array::f_style> out({matrix.n, matrix.p});
    py::array_t<double> centre(matrix.p), spread(matrix.p);
    double *z = out.mutable_data(), *c = centre.mutable_data(), *s = spread.mutable_data();
    {
        py::gil_scoped_release released;
        vorn::python::standardise_columns(matrix.data, matrix.n, matrix.p, z, c, s);
    }
    return py::make_tuple(out, centre, spread);
}

py::array transpose(const py::array &data, int threads) {
    if (data.ndim() != 2 || !py::isinstance<py::array_t<double>>(data) || !(data.flags() & py::array::c_style))
        throw py::type_error("transpose reads a 2-D float64 array in row-major (C) order");
    const std::int64_t n = data.shape(0), p = data.shape(1);
    py::array_t<double, py::array::f_style> out({n, p});
    const double *in = static_cast<const double *>(data.data());
    double *to = out.mutable_data();
    {
        py::gil_scoped_release released;
        vorn::python::transpose_rows(in, n, p, to, threads);
    }
    return out;
}

py::tuple leaf_moments(const py::array &data, const py::array_t<std::int32_t, py::array::c_style> &leaf,
                       std::int32_t leaves, int threads) {
    const ColumnMajor matrix = column_major(data);
    if (leaf.ndim() != 1 || leaf.shape(0) != matrix.n) throw py::value_error("one leaf per observation is needed");
    const std::int32_t *at = leaf.data();
    for (std::int64_t i = 0; i < matrix.n; ++i)
        if (at[i] < 0 || at[i] >= leaves) throw py::value_error("a leaf number lies outside 0..leaves - 1");
    py::array_t<std::int64_t> count(leaves);
    py::array_t<std::int64_t, py::array::f_style> observed({static_cast<std::int64_t>(leaves), matrix.p});
    py::array_t<double, py::array::f_style> mean({static_cast<std::int64_t>(leaves), matrix.p});
    py::array_t<double, py::array::f_style> m2({static_cast<std::int64_t>(leaves), matrix.p});
    std::int64_t *c = count.mutable_data(), *seen = observed.mutable_data();
    double *mu = mean.mutable_data(), *squares = m2.mutable_data();
    {
        py::gil_scoped_release released;
        vorn::python::leaf_moments(matrix.data, matrix.n, matrix.p, at, leaves, c, seen, mu, squares, threads);
    }
    return py::make_tuple(count, observed, mean, m2);
}

}  // namespace

PYBIND11_MODULE(_engine, module) {
    module.doc() = "vorn's tree engine (internal: use vorn.DivisiveTree)";
    module.def("grow_tree", &grow_tree, py::arg("data"), py::arg("criterion"), py::arg("categories"),
               py::arg("variable_kinds"), py::arg("variable_categories"), py::arg("variable_weights"),
               py::arg("min_size"), py::arg("max_depth"), py::arg("min_decrease"),
               py::arg("max_leaves"), py::arg("threads"), py::arg("progress"), py::arg("max_surrogates"));
    module.def("available_processors", &vorn_available_processors);
    module.attr("CRITERION_CONTINUOUS") = static_cast<int>(VORN_CRITERION_CONTINUOUS);
    module.attr("CRITERION_CATEGORICAL") = static_cast<int>(VORN_CRITERION_CATEGORICAL);
    module.attr("CRITERION_MIXED") = static_cast<int>(VORN_CRITERION_MIXED);
    module.attr("STAGE_CHECKING") = static_cast<int>(VORN_STAGE_CHECKING);
    module.attr("STAGE_SORTING") = static_cast<int>(VORN_STAGE_SORTING);
    module.attr("STAGE_GROWING") = static_cast<int>(VORN_STAGE_GROWING);
    module.attr("STAGE_DONE") = static_cast<int>(VORN_STAGE_DONE);
    module.attr("VARIABLE_CONTINUOUS") = static_cast<int>(VORN_VARIABLE_CONTINUOUS);
    module.attr("VARIABLE_CODES") = static_cast<int>(VORN_VARIABLE_CODES);
    module.attr("VARIABLE_FACTOR") = static_cast<int>(VORN_VARIABLE_FACTOR);
    module.attr("VARIABLE_FACTOR_PREFIXES") = static_cast<int>(VORN_VARIABLE_FACTOR_PREFIXES);
    module.def("standardise", &standardise, py::arg("data"));
    module.def("transpose", &transpose, py::arg("data"), py::arg("threads"));
    module.def("leaf_moments", &leaf_moments, py::arg("data"), py::arg("leaf"), py::arg("leaves"),
               py::arg("threads"));
}
