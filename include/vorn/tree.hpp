// vorn tree engine for C++ callers: a header-only wrapper over the C
// interface of vorn/tree.h. The tree is an owning handle with its results as
// spans; failures are thrown as vorn::TreeError on the caller's side of the
// interface (nothing C++ crosses into the engine), or returned by try_grow.
#ifndef VORN_TREE_HPP
#define VORN_TREE_HPP

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "vorn/tree.h"

namespace vorn {

class TreeError : public std::runtime_error {
public:
    TreeError(vorn_status status, const std::string &message)
        : std::runtime_error(message.empty() ? vorn_status_name(status) : message), status_(status) {}
    vorn_status status() const noexcept { return status_; }

private:
    vorn_status status_;
};

// The engine's control with its defaults, and the host hooks as C++
// callables: `cancelled` returns true to stop the call, `progress` receives
// each report. Both run on the calling thread.
struct TreeOptions : vorn_tree_control {
    std::function<bool()> cancel_check;
    std::function<void(const vorn_progress &)> progress_report;

    TreeOptions() { vorn_tree_control_init(this); }
    TreeOptions(const TreeOptions &other) : vorn_tree_control(other), cancel_check(other.cancel_check),
                                            progress_report(other.progress_report) {}
    TreeOptions &operator=(const TreeOptions &other) {
        static_cast<vorn_tree_control &>(*this) = other;
        cancel_check = other.cancel_check;
        progress_report = other.progress_report;
        return *this;
    }

    // The C control for one call, its hooks pointing back at this object.
    vorn_tree_control for_call() const {
        vorn_tree_control c = *this;
        if (cancel_check) c.cancelled = &TreeOptions::call_cancel;
        if (progress_report) c.progress = &TreeOptions::call_progress;
        if (cancel_check || progress_report) c.host = const_cast<TreeOptions *>(this);
        return c;
    }

private:
    // No exception may cross into the engine: a hook that throws stops the call.
    static int call_cancel(void *self) noexcept {
        try {
            return static_cast<TreeOptions *>(self)->cancel_check() ? 1 : 0;
        } catch (...) {
            return 1;
        }
    }
    static void call_progress(void *self, const vorn_progress *progress) noexcept {
        try {
            static_cast<TreeOptions *>(self)->progress_report(*progress);
        } catch (...) {
        }
    }
};

class Tree {
public:
    Tree() = default;
    explicit Tree(vorn_tree *tree) noexcept : tree_(tree) {}
    Tree(Tree &&other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}
    Tree &operator=(Tree &&other) noexcept {
        std::swap(tree_, other.tree_);
        return *this;
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree() { vorn_tree_free(tree_); }

    // The tree of the n x p column-major data; throws TreeError unless grown.
    static Tree grow(const double *data, std::int32_t n, std::int32_t p, const TreeOptions &options = {}) {
        Tree tree;
        vorn_message message;
        const vorn_status status = try_grow(data, n, p, options, tree, message);
        if (status != VORN_OK) throw TreeError(status, message.text);
        return tree;
    }

    // The same without throwing: the status, and on failure the message.
    static vorn_status try_grow(const double *data, std::int32_t n, std::int32_t p, const TreeOptions &options,
                                Tree &tree, vorn_message &message) noexcept {
        const vorn_tree_control control = options.for_call();
        vorn_tree *grown = nullptr;
        const vorn_status status = vorn_tree_grow(data, n, p, &control, &grown, &message);
        tree = Tree(grown);
        return status;
    }

    explicit operator bool() const noexcept { return tree_ != nullptr; }
    const vorn_tree *get() const noexcept { return tree_; }

    std::int32_t node_count() const noexcept { return vorn_tree_node_count(tree_); }
    std::int32_t observation_count() const noexcept { return vorn_tree_observation_count(tree_); }
    std::int32_t variable_count() const noexcept { return vorn_tree_variable_count(tree_); }

    std::span<const std::int32_t> sizes() const noexcept { return nodes(vorn_tree_sizes(tree_)); }
    std::span<const std::int32_t> depths() const noexcept { return nodes(vorn_tree_depths(tree_)); }
    std::span<const std::int32_t> parents() const noexcept { return nodes(vorn_tree_parents(tree_)); }
    std::span<const std::int32_t> lefts() const noexcept { return nodes(vorn_tree_lefts(tree_)); }
    std::span<const std::int32_t> rights() const noexcept { return nodes(vorn_tree_rights(tree_)); }
    std::span<const double> criteria() const noexcept { return nodes(vorn_tree_criteria(tree_)); }
    std::span<const double> node_criteria() const noexcept { return nodes(vorn_tree_node_criteria(tree_)); }
    std::span<const std::int32_t> variables() const noexcept { return nodes(vorn_tree_variables(tree_)); }
    std::span<const double> thresholds() const noexcept { return nodes(vorn_tree_thresholds(tree_)); }
    std::span<const double> split_criteria() const noexcept { return nodes(vorn_tree_split_criteria(tree_)); }
    std::span<const std::int32_t> left_sizes() const noexcept { return nodes(vorn_tree_left_sizes(tree_)); }
    std::span<const double> cutpoints() const noexcept { return nodes(vorn_tree_cutpoints(tree_)); }
    std::span<const std::uint8_t> inclusive() const noexcept { return nodes(vorn_tree_inclusive(tree_)); }
    // The codes a subset split at `node` sends left; empty for a cut or a leaf.
    std::span<const std::int32_t> left_levels(std::int32_t node) const noexcept {
        const std::int64_t *offsets = vorn_tree_left_level_offsets(tree_);
        if (offsets == nullptr || node < 0 || node >= node_count()) return {};
        return {vorn_tree_left_levels(tree_) + offsets[node],
                static_cast<std::size_t>(offsets[node + 1] - offsets[node])};
    }
    std::span<const std::int32_t> leaf_of() const noexcept {
        const std::int32_t *leaves = vorn_tree_leaf_of(tree_);
        return leaves == nullptr ? std::span<const std::int32_t>{}
                                 : std::span<const std::int32_t>{leaves, static_cast<std::size_t>(observation_count())};
    }
    // The table the tree was grown of: its vorn_criterion, and per variable
    // its vorn_variable_kind, categories and weight.
    std::int32_t criterion() const noexcept { return vorn_tree_criterion(tree_); }
    std::span<const std::int32_t> variable_kinds() const noexcept { return variables_of(vorn_tree_variable_kinds(tree_)); }
    std::span<const std::int32_t> variable_categories() const noexcept {
        return variables_of(vorn_tree_variable_categories(tree_));
    }
    std::span<const double> variable_weights() const noexcept { return variables_of(vorn_tree_variable_weights(tree_)); }

    // Missing values: per node the blind side and the split variable's
    // observed rows by side; node i's surrogates are the indices
    // surrogates_of(i).first .. second - 1 of the per-surrogate spans.
    std::span<const std::uint8_t> blind_left() const noexcept { return nodes(vorn_tree_blind_left(tree_)); }
    std::span<const std::int32_t> observed_lefts() const noexcept { return nodes(vorn_tree_observed_lefts(tree_)); }
    std::span<const std::int32_t> observed_rights() const noexcept { return nodes(vorn_tree_observed_rights(tree_)); }
    std::int64_t surrogate_count() const noexcept { return vorn_tree_surrogate_count(tree_); }
    std::pair<std::int64_t, std::int64_t> surrogates_of(std::int32_t node) const noexcept {
        const std::int64_t *offsets = vorn_tree_surrogate_offsets(tree_);
        if (offsets == nullptr || node < 0 || node >= node_count()) return {0, 0};
        return {offsets[node], offsets[node + 1]};
    }
    std::span<const std::int32_t> surrogate_variables() const noexcept {
        return surrogates(vorn_tree_surrogate_variables(tree_));
    }
    std::span<const std::uint8_t> surrogate_subsets() const noexcept { return surrogates(vorn_tree_surrogate_subsets(tree_)); }
    std::span<const double> surrogate_thresholds() const noexcept {
        return surrogates(vorn_tree_surrogate_thresholds(tree_));
    }
    std::span<const double> surrogate_cutpoints() const noexcept { return surrogates(vorn_tree_surrogate_cutpoints(tree_)); }
    std::span<const std::uint8_t> surrogate_inclusive() const noexcept {
        return surrogates(vorn_tree_surrogate_inclusive(tree_));
    }
    std::span<const std::uint8_t> surrogate_low_left() const noexcept {
        return surrogates(vorn_tree_surrogate_low_left(tree_));
    }
    std::span<const std::int32_t> surrogate_agreeing() const noexcept {
        return surrogates(vorn_tree_surrogate_agreeing(tree_));
    }
    std::span<const std::int32_t> surrogate_observed() const noexcept {
        return surrogates(vorn_tree_surrogate_observed(tree_));
    }
    std::span<const std::int32_t> surrogate_primary_lefts() const noexcept {
        return surrogates(vorn_tree_surrogate_primary_lefts(tree_));
    }
    // The codes subset surrogate s lists, and the side of each (1: left).
    std::span<const std::int32_t> surrogate_levels(std::int64_t s) const noexcept {
        return levels_of(vorn_tree_surrogate_levels(tree_), s);
    }
    std::span<const std::uint8_t> surrogate_level_left(std::int64_t s) const noexcept {
        return levels_of(vorn_tree_surrogate_level_left(tree_), s);
    }

private:
    template <typename T>
    std::span<const T> surrogates(const T *first) const noexcept {
        return first == nullptr ? std::span<const T>{}
                                : std::span<const T>{first, static_cast<std::size_t>(surrogate_count())};
    }
    template <typename T>
    std::span<const T> levels_of(const T *first, std::int64_t s) const noexcept {
        const std::int64_t *offsets = vorn_tree_surrogate_level_offsets(tree_);
        if (first == nullptr || offsets == nullptr || s < 0 || s >= surrogate_count()) return {};
        return {first + offsets[s], static_cast<std::size_t>(offsets[s + 1] - offsets[s])};
    }
    template <typename T>
    std::span<const T> variables_of(const T *first) const noexcept {
        return first == nullptr ? std::span<const T>{}
                                : std::span<const T>{first, static_cast<std::size_t>(variable_count())};
    }
    template <typename T>
    std::span<const T> nodes(const T *first) const noexcept {
        return first == nullptr ? std::span<const T>{} : std::span<const T>{first, static_cast<std::size_t>(node_count())};
    }

    vorn_tree *tree_ = nullptr;
};

}  // namespace vorn

#endif
