// vorn._engine: the tree engine for Python. One call grows a whole tree of
// a column-major float64 matrix, with the GIL released while the engine
// works, and returns the nodes as NumPy arrays; a second standardises
// columns with the R package's arithmetic. The Python layer validates every
// argument first; the engine checks them again and refuses with a message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standardise.hpp"
#include "table_passes.hpp"
#include "tree_engine.hpp"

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

template <typename T, typename Field>
py::array_t<T> node_column(const vorn::tree::GrownTree &tree, Field field) {
    py::array_t<T> out(static_cast<py::ssize_t>(tree.nodes.size()));
    T *values = out.mutable_data();
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) values[i] = static_cast<T>(tree.nodes[i].*field);
    return out;
}

py::dict tree_dict(const vorn::tree::GrownTree &tree) {
    using vorn::tree::TreeNode;
    py::dict out;
    out["n"] = node_column<std::int32_t>(tree, &TreeNode::n);
    out["depth"] = node_column<std::int32_t>(tree, &TreeNode::depth);
    out["parent"] = node_column<std::int32_t>(tree, &TreeNode::parent);
    out["left"] = node_column<std::int32_t>(tree, &TreeNode::left);
    out["right"] = node_column<std::int32_t>(tree, &TreeNode::right);
    out["criterion"] = node_column<double>(tree, &TreeNode::criterion);
    out["node_criterion"] = node_column<double>(tree, &TreeNode::node_criterion);
    out["variable"] = node_column<std::int32_t>(tree, &TreeNode::variable);
    out["threshold"] = node_column<double>(tree, &TreeNode::threshold);
    out["split_criterion"] = node_column<double>(tree, &TreeNode::split_criterion);
    out["left_size"] = node_column<std::int32_t>(tree, &TreeNode::left_size);
    out["cutpoint"] = node_column<double>(tree, &TreeNode::cutpoint);
    out["inclusive"] = node_column<bool>(tree, &TreeNode::inclusive);
    py::list left_levels;
    for (const TreeNode &node : tree.nodes) {
        py::array_t<std::int32_t> codes(static_cast<py::ssize_t>(node.left_levels.size()));
        std::int32_t *values = codes.mutable_data();
        for (std::size_t c = 0; c < node.left_levels.size(); ++c) values[c] = node.left_levels[c];
        left_levels.append(codes);
    }
    out["left_levels"] = left_levels;
    py::array_t<std::int32_t> leaf_of(static_cast<py::ssize_t>(tree.leaf_of.size()));
    std::int32_t *leaves = leaf_of.mutable_data();
    for (std::size_t i = 0; i < tree.leaf_of.size(); ++i) leaves[i] = tree.leaf_of[i];
    out["leaf_of"] = leaf_of;
    return out;
}

py::dict grow_tree(const py::array &data, std::int32_t kind, std::int32_t min_size, std::int32_t max_depth,
                   double min_decrease, std::int32_t max_leaves, std::int32_t threads,
                   const py::array_t<std::int32_t, py::array::c_style | py::array::forcecast> &factor_splits) {
    const ColumnMajor matrix = column_major(data);
    if (matrix.n > INT32_MAX || matrix.p > INT32_MAX)
        throw py::value_error("the data must have at most 2^31 - 1 values");
    vorn::tree::TreeControl control;
    control.kind = kind;
    control.min_size = min_size;
    control.max_depth = max_depth;
    control.min_decrease = min_decrease;
    control.max_leaves = max_leaves;
    control.threads = threads;
    for (py::ssize_t j = 0; j < factor_splits.size(); ++j) {
        const std::int32_t code = factor_splits.data()[j];
        control.factor_splits.push_back(static_cast<vorn::tree::FactorSplit>(code >= 0 && code <= 2 ? code : 3));
    }
    vorn::tree::GrownTree tree;
    std::string message;
    vorn::tree::GrowStatus status;
    {
        py::gil_scoped_release released;
        status = vorn::tree::grow_tree(matrix.data, static_cast<std::int32_t>(matrix.n),
                                       static_cast<std::int32_t>(matrix.p), control, tree, message);
    }
    if (status == vorn::tree::GrowStatus::out_of_memory) throw std::bad_alloc();
    if (status != vorn::tree::GrowStatus::grown) throw py::value_error(message);
    return tree_dict(tree);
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
    py::array_t<double, py::array::f_style> mean({static_cast<std::int64_t>(leaves), matrix.p});
    py::array_t<double, py::array::f_style> m2({static_cast<std::int64_t>(leaves), matrix.p});
    std::int64_t *c = count.mutable_data();
    double *mu = mean.mutable_data(), *squares = m2.mutable_data();
    {
        py::gil_scoped_release released;
        vorn::python::leaf_moments(matrix.data, matrix.n, matrix.p, at, leaves, c, mu, squares, threads);
    }
    return py::make_tuple(count, mean, m2);
}

}  // namespace

PYBIND11_MODULE(_engine, module) {
    module.doc() = "vorn's tree engine (internal: use vorn.DivisiveTree)";
    module.def("grow_tree", &grow_tree, py::arg("data"), py::arg("kind"), py::arg("min_size"),
               py::arg("max_depth"), py::arg("min_decrease"), py::arg("max_leaves"), py::arg("threads"),
               py::arg("factor_splits"));
    module.def("standardise", &standardise, py::arg("data"));
    module.def("transpose", &transpose, py::arg("data"), py::arg("threads"));
    module.def("leaf_moments", &leaf_moments, py::arg("data"), py::arg("leaf"), py::arg("leaves"),
               py::arg("threads"));
}
