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

    @property
    def is_leaf(self):
        return self.children_left < 0

    def __repr__(self):
        return (f"<vorn tree: {self.node_count} nodes, {self.n_leaves} leaves, "
                f"depth {self.max_depth}>")


def goes_left(tree, node, values):
    """Whether each value goes left at its node (one node per value): the
    cut's rule, or membership of a subset split's left levels."""
    cut = tree.cutpoint[node]
    left = (values < cut) | (tree.inclusive[node] & (values == cut))
    subset = tree.subset_split[node]
    if subset.any():
        for at in np.unique(node[subset]):
            rows = np.flatnonzero(node == at)
            left[rows] = np.isin(values[rows] - 1, tree.left_levels[at])
    return left


def route(tree, data):
    """The leaf (node number) of each row of `data`, following the rules from
    the root."""
    node = np.zeros(data.shape[0], dtype=np.intp)
    moving = np.flatnonzero(~tree.is_leaf[node])
    while moving.size:
        at = node[moving]
        values = data[moving, tree.feature[at]]
        left = goes_left(tree, at, values)
        node[moving] = np.where(left, tree.children_left[at], tree.children_right[at])
        moving = moving[~tree.is_leaf[node[moving]]]
    return node
