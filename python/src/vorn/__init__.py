"""vorn: exact divisive clustering trees.

    >>> import vorn
    >>> tree = vorn.DivisiveTree(max_depth=3, scale=True).fit(X)
    >>> tree.labels_                # each row's leaf, 0.. from left to right
    >>> tree.cut(4)                 # the cut into 4 clusters
    >>> tree.rules(4)               # their rules, in the data's own units

See help(vorn.DivisiveTree).
"""
from ._estimator import DivisiveTree
from ._params import default_threads
from ._reports import ClusterProfiles
from ._tree import Tree

__all__ = ["DivisiveTree", "Tree", "ClusterProfiles", "default_threads"]
__version__ = "0.1.0"
