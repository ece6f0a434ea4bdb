"""vorn.DivisiveTree: an exact divisive clustering tree with scikit-learn's
estimator conventions."""
import numpy as np
from sklearn.base import BaseEstimator, ClusterMixin
from sklearn.utils.validation import check_is_fitted

from . import _engine
from ._dask import is_dask_collection
from ._input import check_codes, read_new, read_table
from ._params import tree_settings, variable_weights as checked_weights
from ._progress import ProgressLine
from ._partitions import (cluster_nodes, cluster_of_nodes, clusters_at_height, linkage, partition_totals,
                          split_heights, split_order)
from ._reports import cluster_profiles, leaf_positions, rules_table, tree_text
from ._summary import leaf_summary
from ._tree import Tree, route


class DivisiveTree(ClusterMixin, BaseEstimator):
    """A divisive clustering tree, grown exactly.

    The root holds every observation; each node is split by the exact best
    binary split of its own observations on the node criterion (the
    within-node sum of squared deviations over all variables, or the
    observations' summed category entropies), among the splits that leave
    ``min_size`` or more on each side, until a stopping rule holds. The tree
    is the same, bit for bit, for every thread count, and the same as the R
    package's ``grow_tree()`` on the same data.

    Parameters
    ----------
    criterion : {"auto", "continuous", "categorical", "mixed"}, default="auto"
        "auto" takes the continuous criterion when every column holds
        numbers, the categorical one when every column holds categories
        (pandas ``category``, strings, booleans), and the mixed one for a
        table of both or when ``variable_weights`` are given. Under
        "categorical" a numeric column holds category codes 1..k. Under
        "mixed" a node's criterion is the sum over variables of weight times
        the variable's term of its kind: its within-node sum of squared
        deviations (numbers) or the observations times its category entropy
        (categories); numbers are split by cuts, unordered categories by
        subsets of their levels, ordered ones by cuts along their levels.
    max_leaves : int or None, default=None
        Grow best first (the leaf whose split lowers the criterion most
        next) up to this many leaves; None: no limit.
    max_depth : int or None, default=4
        The deepest node's depth (the root has depth 0); None: no limit.
    min_size : int, default=5
        The fewest observations a child may hold (at least 2).
    min_decrease : float, default=0.01
        A split must lower the total criterion by at least this share of the
        root's (0..1).
    scale : bool, default=False
        Standardise each numeric variable (centre on its mean, divide by its
        standard deviation, as R's ``scale()``) before growing; continuous
        and mixed criteria. Under the mixed criterion's default weights this
        changes the criteria only by rounding.
    factor_splits : {"subset", "order", "prefix"}, default="subset"
        How an unordered categorical column is split: by the best subset of
        its levels ("subset": exhaustive up to 16 levels present at a node,
        the prefixes of one ordering above), by cuts along its level codes
        ("order"), or by those prefixes only ("prefix"). Ordered categories
        and codes given as numbers are always cut.
    threads : int or None, default=None
        Threads for the engine; None: the CPUs this process may run on. The
        tree does not depend on it.
    n_clusters : int or None, default=None
        The clusters ``labels_`` and ``predict`` give (the cut of the tree
        into that many); None: one per leaf.
    verbose : int, default=0
        1 shows the progress of a fit that runs past about 2 seconds on one
        updating line of the standard error stream; 2 or more from the start.
    max_surrogates : int, default=5
        Missing values (NaN, pandas' NA, None in a categorical column) are
        kept: each variable's term is taken over its observed values, a
        candidate split over the rows observed on its variable, and a row
        missing a split's variable goes by the first of the split's
        surrogate splits (at most ``max_surrogates``, ranked by the rows they
        send the split's way) that can place it, else to the side most of
        the split's observed rows took, in ``fit`` and ``predict`` alike, as
        rpart's surrogates do (and as the R package does).
    variable_weights : sequence, mapping or None, default=None
        Mixed criterion: one weight >= 0 per feature (in their order, or a
        mapping from every feature's name), each multiplying that variable's
        term. None: the default weights, 1 / (the variable's term over the
        whole data), 0 for a constant variable, so every variable has the
        same share of the root's criterion. A variable of weight 0 can still
        be split on. Giving weights makes "auto" take the mixed criterion.

    Attributes
    ----------
    tree_ : vorn.Tree
        The nodes as arrays (children, feature, threshold or level set,
        sizes, criteria), numbered in preorder.
    labels_ : ndarray of shape (n_samples,)
        Each training observation's cluster, 0..n_clusters_-1 from left to right.
    n_clusters_ : int
    n_leaves_ : int
    criterion_ : str
        The criterion the tree was grown on.
    variable_weights_ : ndarray
        The weight each variable's terms took (1 each under the continuous
        and categorical criteria).
    categories_ : list
        Per feature, the levels of a categorical column (code c + 1 of the
        engine stands for categories_[j][c]), or None.
    center_, scale_ : ndarray or None
        The standardisation under ``scale=True``.
    n_features_in_ : int
    feature_names_in_ : ndarray of str
        Defined when X was a DataFrame with string column names.
    """

    def __init__(self, criterion="auto", *, max_leaves=None, max_depth=4, min_size=5,
                 min_decrease=0.01, scale=False, factor_splits="subset", threads=None,
                 n_clusters=None, verbose=0, max_surrogates=5, variable_weights=None):
        self.criterion = criterion
        self.max_leaves = max_leaves
        self.max_depth = max_depth
        self.min_size = min_size
        self.min_decrease = min_decrease
        self.scale = scale
        self.factor_splits = factor_splits
        self.threads = threads
        self.n_clusters = n_clusters
        self.verbose = verbose
        self.max_surrogates = max_surrogates
        self.variable_weights = variable_weights

    def _more_tags(self):
        return {"allow_nan": True}

    # -- fitting ---------------------------------------------------------------

    def fit(self, X, y=None):
        """Grows the tree of X (y is ignored). Returns self.

        X may be a Dask array (chunked by rows) or a Dask DataFrame: the tree
        is then grown across the cluster of the current distributed.Client,
        the same tree as from the same data in memory, and ``labels_`` is a
        Dask array (docs/dask.md)."""
        settings = tree_settings(self)
        self._check_feature_names(X, reset=True)
        if is_dask_collection(X):
            return self._fit_dask(X, settings)
        threads = settings["threads"]
        table = read_table(X, settings["criterion"], type(self).__name__, threads=threads,
                           weighted=self.variable_weights is not None)
        weights = checked_weights(self.variable_weights, table.names)
        categorical = table.criterion == "categorical"
        mixed = table.criterion == "mixed"
        kind = k = 0
        if categorical:
            if settings["scale"]:
                raise ValueError("scale=True applies to numeric variables (criterion 'continuous' or "
                                 "'mixed'): category codes are not standardised")
            kind = check_codes(table.data, table.names, table.levels)
            k = max([kind] + [len(v) for v in table.levels if v is not None])
        center = spread = None
        grown_from = table.data
        if settings["scale"]:
            grown_from, center, spread = standardised(table)
        verbose = settings["verbose"]
        criterion = (_engine.CRITERION_MIXED if mixed else
                     _engine.CRITERION_CATEGORICAL if categorical else _engine.CRITERION_CONTINUOUS)
        grown = _engine.grow_tree(
            grown_from, criterion, kind, variable_kinds(table, settings["factor_splits"]),
            variable_categories(table), np.zeros(0) if weights is None else weights,
            settings["min_size"], settings["max_depth"], settings["min_decrease"],
            settings["max_leaves"], threads,
            ProgressLine(after=2.0 if verbose == 1 else 0.0) if verbose else None, settings["max_surrogates"])
        tree = Tree(grown)
        n_clusters = self._take_tree(tree, settings, table, grown["variable_weights"], center, spread,
                                     table.data.shape[1], k)
        self._keep_partitions(tree, grown["leaf_of"])
        # The codes of each categorical column (None for a continuous one).
        codes = [None if (numeric and not categorical) else (kind if v is None else len(v))
                 for v, numeric in zip(table.levels, table.numeric)]
        leaf_number = (np.cumsum(tree.is_leaf) - 1).astype(np.int32)
        self._summary = leaf_summary(table.data, leaf_number[self._leaf_of], tree.n_leaves, codes,
                                     threads)
        self.labels_ = self._labels_of(self._leaf_of, n_clusters)
        return self

    def _fit_dask(self, X, settings):
        from . import _dask

        fitted = _dask.fit(self, X, settings, variable_kinds)
        table = fitted.table
        tree = Tree(fitted.grown)
        n_clusters = self._take_tree(tree, settings, table, fitted.grown["variable_weights"],
                                     fitted.center, fitted.spread, table.p, fitted.k)
        categorical = table.criterion == "categorical"
        # The codes of each categorical column (None for a continuous one).
        codes = [None if (v is None and not categorical) else (fitted.kind if v is None else len(v))
                 for v in table.levels]
        leaf_number = (np.cumsum(tree.is_leaf) - 1).astype(np.int32)
        self._summary = fitted.leaf_summary(tree, leaf_number, codes)
        self._keep_partitions(tree, fitted.leaves(tree))
        self.labels_ = self._labels_of(self._leaf_of, n_clusters)
        return self

    def _take_tree(self, tree, settings, table, variable_weights, center, spread, p, k):
        """Sets the fitted attributes a grown tree gives; returns n_clusters."""
        n_clusters = settings["n_clusters"] or tree.n_leaves
        if n_clusters > tree.n_leaves:
            raise ValueError(
                f"n_clusters={n_clusters}, but the tree has {tree.n_leaves} leaves: grow a larger "
                "tree (a larger max_depth, a smaller min_decrease or min_size) or ask for at most "
                f"{tree.n_leaves} clusters")
        self.tree_ = tree
        self.criterion_ = table.criterion
        self.variable_weights_ = variable_weights
        self.categories_ = table.levels
        self.center_, self.scale_ = center, spread
        self.n_features_in_ = p
        self.n_leaves_ = tree.n_leaves
        self.n_clusters_ = n_clusters
        self._names, self._k = table.names, k
        return n_clusters

    def _keep_partitions(self, tree, leaf_of):
        """The nested partitions and what the reports read of them."""
        self._leaf_of = leaf_of
        self._order = split_order(tree)
        self._totals = partition_totals(tree, self._order)
        self._heights = split_heights(self._totals)
        self._leaf_range = leaf_positions(tree)

    def fit_predict(self, X, y=None):
        """Grows the tree of X and returns labels_."""
        return self.fit(X).labels_

    # -- new observations ------------------------------------------------------

    def _new_data(self, X):
        check_is_fitted(self)
        self._check_feature_names(X, reset=False)
        data = read_new(X, self._names, self.categories_, self.criterion_, self._k,
                        type(self).__name__)
        if self.center_ is not None:
            data = (data - self.center_) / self.scale_
        return data

    def apply(self, X):
        """The leaf (node number in tree_) each row of X reaches; a Dask
        array for a Dask collection, mapped over its partitions."""
        if is_dask_collection(X):
            from . import _dask

            check_is_fitted(self)
            self._check_feature_names(X, reset=False)
            return _dask.new_leaves(self, X)
        return route(self.tree_, self._new_data(X))

    def predict(self, X):
        """The cluster (0..n_clusters_-1) of each row of X: the cluster of the
        leaf its rules lead to."""
        return self._labels_of(self.apply(X), self.n_clusters_)

    def labels_for(self, k, X=None):
        """The cluster (0..k-1) of each row of X, or of each training row, in
        the cut of the tree into k clusters."""
        k = self._check_k(k)
        nodes = self._leaf_of if X is None else self.apply(X)
        return self._labels_of(nodes, k)

    def _labels_of(self, nodes, k):
        clusters = cluster_nodes(self.tree_, k, self._order)
        numbers = cluster_of_nodes(self.tree_, clusters).astype(np.int64)
        if is_dask_collection(nodes):
            return nodes.map_blocks(numbers.__getitem__, dtype=np.int64)
        return numbers[nodes]

    def _check_k(self, k, name="k"):
        check_is_fitted(self)
        leaves = self.tree_.n_leaves
        if isinstance(k, bool) or not isinstance(k, (int, np.integer)):
            raise TypeError(f"{name} must be a whole number of clusters; got {k!r}")
        if not 1 <= k <= leaves:
            raise ValueError(f"{name} must lie in 1..{leaves} (the tree's leaves); got {k}: a larger "
                             "max_depth, a smaller min_decrease or min_size grows more leaves")
        return int(k)

    # -- the nested partitions -------------------------------------------------

    def cut(self, k=None, *, height=None):
        """The training rows' clusters in the cut into k clusters (0..k-1 from
        left to right), or in the cut at a height of the dendrogram
        (``to_linkage``, ``plot``). A sequence of k or heights gives one column
        per entry."""
        check_is_fitted(self)
        if (k is None) == (height is None):
            raise ValueError("cut() needs k (numbers of clusters) or height (heights), one of them")
        many = np.ndim(k if height is None else height) > 0
        if height is not None:
            heights = np.atleast_1d(np.asarray(height, dtype=np.float64))
            ks = [clusters_at_height(self._heights, h) for h in heights]
        else:
            ks = [self._check_k(one) for one in np.atleast_1d(k).tolist()]
        columns = [self._labels_of(self._leaf_of, one) for one in ks]
        return np.column_stack(columns) if many else columns[0]

    def partition_table(self):
        """The nested partitions for k = 1..leaves: the total criterion of the
        k clusters, the share of the root's that they explain, what the k-th
        split removes, and that split's node and variable."""
        import pandas as pd

        check_is_fitted(self)
        totals = self._totals
        with np.errstate(invalid="ignore", divide="ignore"):  # a root of criterion 0: NaN, as in R
            explained = 1.0 - totals / totals[0]
        return pd.DataFrame({
            "k": np.arange(1, totals.size + 1),
            "criterion": totals,
            "explained": explained,
            "decrease": np.concatenate([[np.nan], totals[:-1] - totals[1:]]),
            "node": pd.array([pd.NA] + self._order.tolist(), dtype="Int64"),
            "variable": [None] + [self._names[self.tree_.feature[s]] for s in self._order],
        })

    def cluster_profiles(self, k=None):
        """Each cluster's size and, per variable, mean and standard deviation
        (continuous, original units) or level shares and modal level
        (categorical), for the cut into k (default n_clusters_)."""
        check_is_fitted(self)
        return cluster_profiles(self, self.n_clusters_ if k is None else self._check_k(k))

    def rules(self, k=None, digits=5):
        """One row per cluster of the cut into k (default n_clusters_): its
        node, size, criterion and rule path in the data's own units."""
        check_is_fitted(self)
        return rules_table(self, self.n_clusters_ if k is None else self._check_k(k), digits)

    def export_text(self, k=None, digits=5):
        """The tree as indented text, down to the clusters of the cut into k
        (default: every leaf)."""
        check_is_fitted(self)
        return tree_text(self, self.tree_.n_leaves if k is None else self._check_k(k), digits)

    def to_linkage(self, observations=True):
        """The tree as a SciPy linkage matrix, for
        ``scipy.cluster.hierarchy.dendrogram`` and ``fcluster``: with
        ``fcluster(Z, k, "maxclust")`` or ``cut_tree(Z, k)`` the partition of
        ``cut(k)``. Its objects are the training observations, or with
        ``observations=False`` the leaves (0.. from left to right). A split
        stands at the total criterion of the partition it splits."""
        check_is_fitted(self)
        leaf_of = None
        if observations:
            leaf_of = np.asarray(self._leaf_of.compute() if is_dask_collection(self._leaf_of) else self._leaf_of)
        return linkage(self.tree_, self._order, self._heights, leaf_of)

    def plot(self, k=None, ax=None, **options):
        """Draws the tree as a dendrogram with matplotlib: each split at its
        height, its left branch's rule above it; with k, the clusters of the
        cut into k coloured. Returns the Axes."""
        from ._plot import plot_tree

        check_is_fitted(self)
        return plot_tree(self, None if k is None else self._check_k(k), ax, **options)


def variable_kinds(table, factor_splits):
    """The engine's kind of each variable, or none (every variable of the
    criterion's own kind): an unordered categorical column is split by
    subsets of its levels or by the prefixes of their ordering (as
    `factor_splits` says), or with "order" by cuts along its codes, as are
    ordered ones and codes given as numbers; under the mixed criterion a
    column of numbers is continuous."""
    mixed = table.criterion == "mixed"
    if table.criterion == "continuous" or (factor_splits == "order" and not mixed):
        return np.zeros(0, dtype=np.int32)
    factor = {"subset": _engine.VARIABLE_FACTOR, "prefix": _engine.VARIABLE_FACTOR_PREFIXES,
              "order": _engine.VARIABLE_CODES}[factor_splits]
    kinds = np.array([(_engine.VARIABLE_CONTINUOUS if mixed else _engine.VARIABLE_CODES) if levels is None
                      else _engine.VARIABLE_CODES if ordered else factor
                      for levels, ordered in zip(table.levels, table.ordered)], dtype=np.int32)
    if not mixed and not (kinds != _engine.VARIABLE_CODES).any():
        return np.zeros(0, dtype=np.int32)
    return kinds


def variable_categories(table):
    """Under the mixed criterion, each categorical column's largest code
    present (categories no observation carries change no result; missing
    codes aside), 0 for a continuous one; none otherwise."""
    if table.criterion != "mixed":
        return np.zeros(0, dtype=np.int32)
    def largest(column):
        observed = column[~np.isnan(column)]
        return max(1, int(observed.max())) if observed.size else 1

    return np.array([0 if levels is None else largest(table.data[:, j])
                     for j, levels in enumerate(table.levels)], dtype=np.int32)


def standardised(table):
    """The table's numbers standardised as R's scale() does them, with its
    arithmetic; under the mixed criterion the categorical columns keep
    their codes (centre 0, scale 1)."""
    if table.criterion != "mixed":
        return _engine.standardise(table.data)
    numeric = np.array(table.numeric)
    data = np.array(table.data, order="F", copy=True)
    center, spread = np.zeros(data.shape[1]), np.ones(data.shape[1])
    if numeric.any():
        z, c, s = _engine.standardise(np.asfortranarray(table.data[:, numeric]))
        data[:, numeric], center[numeric], spread[numeric] = z, c, s
    return data, center, spread
