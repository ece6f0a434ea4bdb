"""A grown tree as arrays, in the spirit of scikit-learn's ``tree_``, and the
routing of observations through its rules."""
import numpy as np

LEAF = -1        # children of a leaf, parent of the root
UNDEFINED = -2   # the feature of a leaf


class Tree:
    """The nodes of a grown tree, numbered 0, 1, ... in preorder (a node, its
    left subtree, its right subtree), as arrays of ``node_count`` entries.

    Attributes
    ----------
    node_count, n_leaves, max_depth : int
    children_left, children_right : int arrays, -1 for a leaf
    parent : int array, -1 for the root
    depth : int array, 0 for the root
    n_node_samples : int array, the observations each node holds
    criterion : float array, the node criterion with divisor 1 (the
        within-node sum of squared deviations, or the observations times
        their summed category entropies)
    node_criterion : float array, the node criterion divided by the node's size
    feature : int array, the split variable (0-based), -2 for a leaf
    threshold : float array, the engine's threshold (the midpoint of the two
        values at the cut); NaN for a leaf and a subset split
    split_criterion : float array, the criterion the split reaches (divisor:
        the node's size); NaN for a leaf
    left_size : int array, the observations sent left; 0 for a leaf
    cutpoint, inclusive : the rule of a cut: ``value < cutpoint`` goes left,
        or ``value <= cutpoint`` where ``inclusive``; NaN/False for a leaf
        and a subset split
    left_levels : list of int arrays, for a subset split the level codes
        (0-based indices into the estimator's ``categories_[feature]``) that
        go left; every other level goes right. Empty for a cut and a leaf.
    subset_split : bool array, True for a subset split.
    blind_left : bool array, where a split sends the rows that no surrogate
        places (the side most of the rows observed on its variable took);
        True at a leaf
    observed_left, observed_right : int arrays, a split's rows observed on
        its variable sent each way; 0 at a leaf
    surrogates : list, per node the surrogate splits in rank order (empty
        for a leaf), each a dict: ``feature``; ``subset`` (a factor's
        levels, else a cut); for a cut ``threshold``, ``cutpoint``,
        ``inclusive`` and ``low_left`` (whether values below the cut go
        left); for a subset ``left_levels`` and ``right_levels`` (0-based
        level codes; a level in neither cannot be placed by it); and among
        the rows observed on both variables ``agreeing`` (sent the split's
        way), ``observed`` and ``primary_left`` (sent left by the split).

    A row missing a split's feature (NaN) goes by the first surrogate that
    can place it, else to the blind side.

    Values are in the units the engine read: standardised where the
    estimator was fitted with ``scale=True`` (its ``rules()`` and
    ``export_text()`` show original units).
    """

    def __init__(self, grown):
        leaf = grown["left"] < 0
        self.node_count = int(leaf.size)
        self.n_leaves = int(leaf.sum())
        self.children_left = grown["left"].astype(np.intp)
        self.children_right = grown["right"].astype(np.intp)
        self.parent = grown["parent"].astype(np.intp)
        self.depth = grown["depth"].astype(np.intp)
        self.max_depth = int(self.depth.max())
        self.n_node_samples = grown["n"].astype(np.intp)
        self.criterion = grown["criterion"]
        self.node_criterion = grown["node_criterion"]
        self.feature = np.where(leaf, UNDEFINED, grown["variable"]).astype(np.intp)
        # A leaf's search answer (a searched leaf has one) is not a split.
        offsets, codes = grown["left_level_offsets"], grown["left_levels"].astype(np.intp) - 1
        left_levels = [np.zeros(0, np.intp) if leaf[i] else codes[offsets[i]:offsets[i + 1]]
                       for i in range(leaf.size)]
        subset = np.array([codes.size > 0 for codes in left_levels], dtype=bool)
        self.threshold = np.where(leaf | subset, np.nan, grown["threshold"])
        self.split_criterion = np.where(leaf, np.nan, grown["split_criterion"])
        self.left_size = np.where(leaf, 0, grown["left_size"]).astype(np.intp)
        self.cutpoint = np.where(leaf | subset, np.nan, grown["cutpoint"])
        self.inclusive = np.where(leaf | subset, False, grown["inclusive"] != 0)
        self.left_levels = left_levels
        self.subset_split = subset
        self.blind_left = np.where(leaf, True, grown["blind_left"] != 0)
        self.observed_left = np.where(leaf, 0, grown["observed_left"]).astype(np.intp)
        self.observed_right = np.where(leaf, 0, grown["observed_right"]).astype(np.intp)
        self.surrogates = [[] if leaf[i] else surrogates_of(grown, i) for i in range(leaf.size)]

    @property
    def is_leaf(self):
        return self.children_left < 0

    def __repr__(self):
        return (f"<vorn tree: {self.node_count} nodes, {self.n_leaves} leaves, "
                f"depth {self.max_depth}>")


def surrogates_of(grown, i):
    """Node i's surrogates, in rank order, from the engine's flat arrays."""
    offsets, level_offsets = grown["surrogate_offsets"], grown["surrogate_level_offsets"]
    out = []
    for s in range(offsets[i], offsets[i + 1]):
        codes = grown["surrogate_levels"][level_offsets[s]:level_offsets[s + 1]].astype(np.intp) - 1
        lefts = grown["surrogate_level_left"][level_offsets[s]:level_offsets[s + 1]] != 0
        out.append({
            "feature": int(grown["surrogate_variable"][s]), "subset": bool(grown["surrogate_subset"][s]),
            "threshold": float(grown["surrogate_threshold"][s]),
            "cutpoint": float(grown["surrogate_cutpoint"][s]),
            "inclusive": bool(grown["surrogate_inclusive"][s]), "low_left": bool(grown["surrogate_low_left"][s]),
            "left_levels": codes[lefts], "right_levels": codes[~lefts],
            "agreeing": int(grown["surrogate_agreeing"][s]), "observed": int(grown["surrogate_observed"][s]),
            "primary_left": int(grown["surrogate_primary_left"][s]),
        })
    return out


def goes_left(tree, node, values):
    """Whether each observed value goes left at its node (one node per
    value): the cut's rule, or membership of a subset split's left levels.
    A missing value is placed by the split's surrogates (route())."""
    cut = tree.cutpoint[node]
    left = (values < cut) | (tree.inclusive[node] & (values == cut))
    subset = tree.subset_split[node]
    if subset.any():
        for at in np.unique(node[subset]):
            rows = np.flatnonzero(node == at)
            left[rows] = np.isin(values[rows] - 1, tree.left_levels[at])
    return left


def surrogate_left(surrogate, values):
    """Where a surrogate sends each value: 1 left, 0 right, NaN where it
    cannot place it."""
    if surrogate["subset"]:
        side = np.full(values.shape, np.nan)
        side[np.isin(values - 1, surrogate["left_levels"])] = 1.0
        side[np.isin(values - 1, surrogate["right_levels"])] = 0.0
        return side
    cut = surrogate["cutpoint"]
    low = (values < cut) | (surrogate["inclusive"] & (values == cut))
    side = (low == surrogate["low_left"]).astype(np.float64)
    side[np.isnan(values)] = np.nan
    return side


def route(tree, data):
    """The leaf (node number) of each row of `data`, following the rules from
    the root: a row missing a split's feature goes by the first surrogate
    that can place it, else to the split's blind side."""
    node = np.zeros(data.shape[0], dtype=np.intp)
    moving = np.flatnonzero(~tree.is_leaf[node])
    while moving.size:
        at = node[moving]
        values = data[moving, tree.feature[at]]
        left = goes_left(tree, at, values).astype(np.float64)
        left[np.isnan(values)] = np.nan
        for split in np.unique(at[np.isnan(left)]):
            waiting = np.flatnonzero((at == split) & np.isnan(left))
            for surrogate in tree.surrogates[split]:
                if waiting.size == 0:
                    break
                left[waiting] = surrogate_left(surrogate, data[moving[waiting], surrogate["feature"]])
                waiting = waiting[np.isnan(left[waiting])]
            left[waiting] = 1.0 if tree.blind_left[split] else 0.0
        node[moving] = np.where(left == 1.0, tree.children_left[at], tree.children_right[at])
        moving = moving[~tree.is_leaf[node[moving]]]
    return node
