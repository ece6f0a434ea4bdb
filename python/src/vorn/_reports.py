"""Reports of a fitted tree: rules in the data's own units, the tree as
text, and the clusters' profiles."""
import numpy as np
import pandas as pd

from ._partitions import cluster_nodes, cluster_of_nodes, subtree_ends
from ._summary import combined_moments
from ._tree import goes_left


def number(value, digits):
    return f"{value:.{digits}g}"


def original_units(model, j, value):
    """A cut point in the units of the user's data (standardisation undone)."""
    if model.center_ is None:
        return value
    return value * model.scale_[j] + model.center_[j]


def leaf_positions(tree):
    """Each node's first and one-past-last leaf number (leaves 0.. from left
    to right): a node's subtree holds the leaves in that range."""
    leaf_ids = np.flatnonzero(tree.is_leaf)
    first = np.searchsorted(leaf_ids, np.arange(tree.node_count))
    last = np.searchsorted(leaf_ids, subtree_ends(tree), side="right")
    return first, last


def present_codes(model, node, j):
    """The level codes (1..) that the node's training observations carry in variable j."""
    first, last = model._leaf_range
    counts = model._summary.level_counts[j][first[node]:last[node]].sum(axis=0)
    return np.flatnonzero(counts > 0) + 1


def side_codes(model, parent, j, side):
    """The level codes present at `parent` that its split sends to `side`."""
    present = present_codes(model, parent, j)
    left = goes_left(model.tree_, np.full(present.size, parent), present.astype(np.float64))
    return present[left] if side == "left" else present[~left]


def level_text(name, levels, codes):
    return f"{name} in {{{', '.join(str(levels[c - 1]) for c in codes)}}}"


def condition(model, parent, side, digits):
    """The rule that sends a node's observations to it from its parent."""
    tree = model.tree_
    j = tree.feature[parent]
    name = model._names[j]
    levels = model.categories_[j]
    if levels is not None:
        return level_text(name, levels, side_codes(model, parent, j, side))
    cut = number(original_units(model, j, tree.cutpoint[parent]), digits)
    inclusive = bool(tree.inclusive[parent])
    op = ("<=" if inclusive else "<") if side == "left" else (">" if inclusive else ">=")
    return f"{name} {op} {cut}"


def path_to(tree, node):
    """(parent, side) pairs from the root down to `node`."""
    steps = []
    while tree.parent[node] >= 0:
        parent = tree.parent[node]
        steps.append((parent, "left" if tree.children_left[parent] == node else "right"))
        node = parent
    return steps[::-1]


def cluster_rule(model, node, digits):
    """The rule path of a cluster as one condition per variable, joined by
    " & " in the order the path first meets the variables (as the R
    package's cluster_rules() writes it): the tightest bounds of a numeric
    variable (compared in the engine's units), the levels that every step
    lets through for a categorical one; "root" for the one cluster."""
    tree = model.tree_
    bounds = {}
    for parent, side in path_to(tree, node):
        j = int(tree.feature[parent])
        entry = bounds.setdefault(j, {"lower": None, "upper": None, "codes": None})
        if model.categories_[j] is not None:
            codes = set(side_codes(model, parent, j, side).tolist())
            entry["codes"] = codes if entry["codes"] is None else entry["codes"] & codes
            continue
        cut, inclusive = float(tree.cutpoint[parent]), bool(tree.inclusive[parent])
        # Left: value < cut (strict) or <= cut; right: value > cut (strict) or >= cut.
        key, strict = ("upper", not inclusive) if side == "left" else ("lower", inclusive)
        held = entry[key]
        further = held is None or (cut < held[0] if key == "upper" else cut > held[0])
        if further or (cut == held[0] and strict and not held[1]):
            entry[key] = (cut, strict)
    parts = []
    for j, entry in bounds.items():
        name = model._names[j]
        if entry["codes"] is not None:
            parts.append(level_text(name, model.categories_[j], sorted(entry["codes"])))
            continue
        shown_bound = {key: (number(original_units(model, j, entry[key][0]), digits), entry[key][1])
                       for key in ("lower", "upper") if entry[key] is not None}
        if "lower" in shown_bound and "upper" in shown_bound:
            (low, low_strict), (high, high_strict) = shown_bound["lower"], shown_bound["upper"]
            parts.append(f"{low} {'<' if low_strict else '<='} {name} {'<' if high_strict else '<='} {high}")
        elif "lower" in shown_bound:
            value, strict = shown_bound["lower"]
            parts.append(f"{name} {'>' if strict else '>='} {value}")
        else:
            value, strict = shown_bound["upper"]
            parts.append(f"{name} {'<' if strict else '<='} {value}")
    return " & ".join(parts) if parts else "root"


def rules_table(model, k, digits):
    tree = model.tree_
    clusters = cluster_nodes(tree, k, model._order)
    return pd.DataFrame({
        "cluster": np.arange(k),
        "node": clusters,
        "n": tree.n_node_samples[clusters],
        "criterion": tree.criterion[clusters],
        "rule": [cluster_rule(model, c, digits) for c in clusters],
    })


def plural(count, one, many):
    return f"{count} {one if count == 1 else many}"


def criterion_label(model):
    if model.criterion_ == "mixed":
        return "sum over variables of weight x (sum of squares, or n x entropy in nats)"
    if model.criterion_ == "continuous":
        return "within-node sum of squared deviations"
    return "observations times summed category entropies (nats)"


def header(model):
    tree = model.tree_
    lines = [f"vorn tree: {tree.n_node_samples[0]} observations, {model.n_features_in_} variables, "
             f"{model.criterion_} criterion, {plural(tree.n_leaves, 'leaf', 'leaves')}"]
    if model.center_ is not None:
        lines.append("note: variables standardised (scale=True); rules in original units")
    if model.criterion_ == "mixed":
        weights = [f"{n} {w:.3g}" for n, w in zip(model._names, model.variable_weights_)]
        lines.append("note: variable weights " + ("given" if model.variable_weights is not None else
                                                  "the defaults, every variable 1 at the root")
                     + ": " + ", ".join(weights[:6]) + (", ... (variable_weights_)" if len(weights) > 6 else ""))
    return lines


def tree_text(model, k, digits):
    """The tree as indented text, down to the clusters of the cut into k
    (every leaf when k is the number of leaves)."""
    tree = model.tree_
    clusters = cluster_nodes(tree, k, model._order)
    cluster_of = cluster_of_nodes(tree, clusters)
    lines = header(model)
    lines.append(f"criterion: {criterion_label(model)}; clusters of the cut into {k}, "
                 "numbered 0.. from left to right")
    lines.append(f"root  n={tree.n_node_samples[0]}  criterion={number(tree.criterion[0], digits)}"
                 + (f"  -> cluster 0" if k == 1 else ""))
    stack = [] if k == 1 else [tree.children_right[0], tree.children_left[0]]
    while stack:
        node = stack.pop()
        parent = tree.parent[node]
        side = "left" if tree.children_left[parent] == node else "right"
        mark = f"  -> cluster {cluster_of[node]}" if node in clusters else ""
        lines.append(f"{'|   ' * (tree.depth[node] - 1)}|--- {condition(model, parent, side, digits)}  "
                     f"n={tree.n_node_samples[node]}  criterion={number(tree.criterion[node], digits)}{mark}")
        if not mark and tree.children_left[node] >= 0:
            stack.extend([tree.children_right[node], tree.children_left[node]])
    return "\n".join(lines) + "\n"


def cellwise(table, f):
    """f applied to every cell (DataFrame.map in newer pandas, applymap before)."""
    return table.map(f) if hasattr(table, "map") else table.applymap(f)


class ClusterProfiles:
    """What the clusters of a cut look like: each cluster's size and, per
    variable, its mean and standard deviation (continuous, in the data's own
    units) or its level shares and modal level (categorical).

    Attributes
    ----------
    k : int
    size : pandas Series, observations per cluster
    means, sds : DataFrames (clusters x continuous variables), or None
    shares : dict categorical variable -> DataFrame (clusters x levels), or None
    modal : DataFrame (clusters x categorical variables) of modal levels, or None
    """

    def __init__(self, k, size, means=None, sds=None, shares=None, modal=None):
        self.k, self.size, self.means, self.sds = k, size, means, sds
        self.shares, self.modal = shares, modal

    def to_frame(self):
        """The profiles as one long table: cluster, variable, statistic, level
        (the level's label as text, None for a mean or sd), value."""
        rows = []
        if self.means is not None:
            for stat, table in (("mean", self.means), ("sd", self.sds)):
                long = table.rename_axis("cluster").reset_index().melt(
                    id_vars="cluster", var_name="variable", value_name="value")
                long.insert(2, "statistic", stat)
                long.insert(3, "level", None)
                rows.append(long)
        if self.shares is not None:
            for name, table in self.shares.items():
                long = table.rename_axis("cluster").reset_index().melt(
                    id_vars="cluster", var_name="level", value_name="value")
                long.insert(1, "variable", name)
                long.insert(2, "statistic", "share")
                long["level"] = long["level"].map(str)
                rows.append(long[["cluster", "variable", "statistic", "level", "value"]])
        return pd.concat(rows, ignore_index=True)

    def __repr__(self):
        lines = [f"Profiles of {self.k} cluster{'s' if self.k > 1 else ''}",
                 "size:", self.size.to_string()]
        if self.means is not None:
            cells = cellwise(self.means, lambda v: f"{v:.3g}")
            sds = cellwise(self.sds, lambda v: f"{v:.3g}")
            lines += ["", "mean (standard deviation) of each continuous variable:",
                      (cells + " (" + sds + ")").to_string()]
        if self.shares is not None:
            top = pd.DataFrame({name: s.max(axis=1) for name, s in self.shares.items()})
            cells = self.modal.astype(str) + cellwise(top, lambda v: f" ({100 * v:.0f}%)")
            lines += ["", "modal level (its share) of each categorical variable:", cells.to_string()]
            for name, s in self.shares.items():
                lines += ["", f"level shares of {name}:", s.round(3).to_string()]
        return "\n".join(lines)


def cluster_profiles(model, k):
    tree = model.tree_
    clusters = cluster_nodes(tree, k, model._order)
    leaf_cluster = cluster_of_nodes(tree, clusters)[tree.is_leaf]
    summary = model._summary
    index = pd.RangeIndex(k, name="cluster")
    size = pd.Series([int(summary.count[leaf_cluster == c].sum()) for c in range(k)], index=index,
                     name="size")
    names = model._names
    level_counts = summary.level_counts or [None] * len(names)
    continuous = [j for j in range(len(names)) if level_counts[j] is None]
    profiles = ClusterProfiles(k, size)
    if continuous:
        means, sds = [], []
        for c in range(k):
            _, mean, sd = combined_moments(summary, np.flatnonzero(leaf_cluster == c))
            means.append(mean[continuous])
            sds.append(sd[continuous])
        shown_names = [names[j] for j in continuous]
        profiles.means = pd.DataFrame(means, index=index, columns=shown_names)
        profiles.sds = pd.DataFrame(sds, index=index, columns=shown_names)
    if len(continuous) == len(names):
        return profiles
    shares, modal = {}, {}
    for j, name in enumerate(names):
        if level_counts[j] is None:
            continue
        counts = np.array([summary.level_counts[j][leaf_cluster == c].sum(axis=0) for c in range(k)])
        levels = model.categories_[j]
        if levels is None:
            codes = np.flatnonzero(counts.sum(axis=0) > 0)
            labels = [str(c + 1) for c in codes]
        else:
            codes = np.arange(len(levels))
            labels = list(levels)
        table = counts[:, codes] / np.maximum(counts.sum(axis=1, keepdims=True), 1)
        shares[name] = pd.DataFrame(table, index=index, columns=labels)
        modal[name] = [labels[i] for i in np.argmax(table, axis=1)]
    profiles.shares, profiles.modal = shares, pd.DataFrame(modal, index=index)
    return profiles
