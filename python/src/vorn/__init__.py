"""vorn: exact divisive clustering trees.

    >>> import vorn
    >>> tree = vorn.DivisiveTree(max_depth=3, scale=True).fit(X)
    >>> tree.labels_                # each row's leaf, 0.. from left to right
    >>> tree.cut(4)                 # the cut into 4 clusters
    >>> tree.rules(4)               # their rules, in the data's own units

See help(vorn.DivisiveTree). A fit on a Dask array or DataFrame grows the
same tree across a Dask cluster's workers (docs/dask.md).
"""
import importlib

__all__ = ["DivisiveTree", "Tree", "ClusterProfiles", "default_threads"]
__version__ = "0.1.0"

# The public names are loaded when first asked for, so that a Dask worker
# running vorn's tasks (vorn._pieces) loads NumPy and the engine only, not
# scikit-learn and pandas.
_WHERE = {"DivisiveTree": "._estimator", "Tree": "._tree", "ClusterProfiles": "._reports",
          "default_threads": "._params"}


def __getattr__(name):
    if name in _WHERE:
        value = getattr(importlib.import_module(_WHERE[name], __name__), name)
        globals()[name] = value
        return value
    raise AttributeError(f"module 'vorn' has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | set(__all__))
