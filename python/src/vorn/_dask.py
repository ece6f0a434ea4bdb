"""DivisiveTree on Dask collections: a Dask array of rows (chunked by rows)
or a Dask DataFrame, read as the one-machine reader reads NumPy arrays and
pandas DataFrames, and grown across the cluster of the current
distributed.Client (vorn._dask_growth). Labels and predictions are Dask
arrays mapped over the collection's partitions."""
import sys

import numpy as np

from . import _engine, _pieces
from ._calls import Calls
from ._input import (BOOLEAN, CATEGORY, NUMBER, STRING, INT32_MAX, distinct_names, largest_code,
                     refuse_codes, refuse_infinite_value, resolve_criterion)


def is_dask_collection(X):
    """A Dask array or DataFrame (without importing Dask for anyone else)."""
    if "dask" not in sys.modules:
        return False
    import dask.array as da

    if isinstance(X, da.Array):
        return True
    if "dask.dataframe" in sys.modules:
        import dask.dataframe as dd

        return isinstance(X, dd.DataFrame)
    return False


def current_client():
    try:
        from distributed import get_client

        return get_client()
    except (ImportError, ValueError):
        raise ValueError("a fit on a Dask collection grows the tree across a Dask cluster: start a "
                         "distributed.Client first (for example Client(LocalCluster(n_workers=4)) on one "
                         "machine); Debian's python3-distributed provides it") from None


# -- reading ------------------------------------------------------------------------


class DaskTable:
    """The collection as the engine's values, in pieces: `parts` the
    collection's partitions as delayed objects, `convert(part)` a partition's
    values (float64 rows), `lengths` its rows; per column its name, levels
    and whether they are ordered, and the criterion."""

    def __init__(self, parts, convert, lengths, names, levels, ordered, criterion, frame):
        self.parts, self.convert, self.lengths = parts, convert, np.asarray(lengths, dtype=np.int64)
        self.names, self.levels, self.ordered, self.criterion = names, levels, ordered, criterion
        self.frame = frame
        self.n, self.p = int(self.lengths.sum()), len(names)


class ArrayBlock:
    """A block of a Dask array as float64 values; booleans as codes 1, 2
    under the categorical criterion."""

    def __init__(self, codes):
        self.codes = codes

    def __call__(self, block):
        values = np.asarray(block, dtype=np.float64)
        return values + 1.0 if self.codes else values


class FrameBlock:
    """A partition of a Dask DataFrame as float64 values, column by column
    as the one-machine reader reads them, with the levels of the whole
    frame."""

    def __init__(self, kinds, levels, categorical):
        self.kinds, self.levels, self.categorical = kinds, levels, categorical

    def __call__(self, frame):
        import pandas as pd

        out = np.empty(frame.shape, dtype=np.float64, order="F")
        for j, kind in enumerate(self.kinds):
            series = frame.iloc[:, j]
            if kind in (CATEGORY, STRING):
                values = series.astype(object).to_numpy()
                codes = pd.Categorical(values, categories=self.levels[j]).codes
                column = codes.astype(np.float64) + 1.0
                column[codes < 0] = np.nan
            elif kind == BOOLEAN:
                column = series.to_numpy(dtype=np.float64, na_value=np.nan) + (1.0 if self.categorical else 0.0)
            else:
                column = series.to_numpy(dtype=np.float64, na_value=np.nan)
            out[:, j] = column
        return out


def read_dask(X, criterion, estimator, arg="X", weighted=False):

    if X.ndim != 2:
        raise ValueError(f"Found array with dim {X.ndim}. {estimator} expected 2 (a Dask array of rows).")
    if hasattr(X, "columns"):
        return read_frame(X, criterion, arg, weighted)
    kind = X.dtype.kind
    if kind not in "fiub":
        raise TypeError(f"{arg} is a Dask array of dtype {X.dtype}: a Dask array holds numbers or booleans; "
                        "a Dask DataFrame holds categories and strings")
    if X.numblocks[1] > 1:
        X = X.rechunk({1: -1})
    if any(np.isnan(c) for c in X.chunks[0]):
        X = X.compute_chunk_sizes()
    p = X.shape[1]
    names = [f"x{j}" for j in range(p)]
    kinds = [BOOLEAN if kind == "b" else NUMBER] * p
    criterion = resolve_criterion(criterion, kinds, names, arg, weighted)
    # Booleans are codes 1, 2 (False, True) under the categorical and mixed criteria.
    codes = kind == "b" and criterion != "continuous"
    levels = [[False, True] if codes else None] * p
    parts = list(X.to_delayed().ravel())
    return DaskTable(parts, ArrayBlock(codes), list(X.chunks[0]), names, levels, [False] * p, criterion, False)


def read_frame(X, criterion, arg, weighted):
    import pandas as pd

    names = distinct_names(X.columns)
    kinds, levels, ordered = [], [], []
    for j, name in enumerate(names):
        dtype = X.dtypes.iloc[j]
        column = X.iloc[:, j]
        if isinstance(dtype, pd.CategoricalDtype):
            if not column.cat.known:
                column = column.cat.as_known()
                dtype = column.dtype
            kinds.append(CATEGORY)
            levels.append(list(dtype.categories))
            ordered.append(bool(dtype.ordered))
        elif pd.api.types.is_bool_dtype(dtype):
            kinds.append(BOOLEAN)
            levels.append(None)
            ordered.append(False)
        elif pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_complex_dtype(dtype):
            kinds.append(NUMBER)
            levels.append(None)
            ordered.append(False)
        elif pd.api.types.is_string_dtype(dtype) or pd.api.types.is_object_dtype(dtype):
            present = column.dropna().unique().compute()
            if not all(isinstance(v, str) for v in present):
                raise TypeError(f"{arg} column '{name}' holds values other than strings: a Dask DataFrame's "
                                "object column holds strings; .astype(str) or .astype('category') makes it one kind")
            kinds.append(STRING)
            levels.append(sorted(present))
            ordered.append(False)
        else:
            raise TypeError(f"{arg} column '{name}' has dtype {dtype}: a column holds numbers, booleans or "
                            "categories")
    criterion = resolve_criterion(criterion, kinds, names, arg, weighted)
    if criterion == "continuous":
        levels = [None] * len(names)
    else:
        # Booleans are levels False, True, as the one-machine reader reads them.
        levels = [[False, True] if k == BOOLEAN else v for k, v in zip(kinds, levels)]
    parts = list(X.to_delayed())
    lengths = X.map_partitions(len).compute()
    return DaskTable(parts, FrameBlock(kinds, levels, criterion != "continuous"), list(lengths), names, levels,
                     ordered, criterion, True)


def check_extent_dask(table, estimator):
    if table.n < 2:
        raise ValueError(f"Found array with {table.n} sample(s) (shape=({table.n}, {table.p})) while a minimum "
                         f"of 2 is required by {estimator}: a tree needs 2 observations (rows) or more.")
    if table.p < 1:
        raise ValueError(f"Found array with 0 feature(s) (shape=({table.n}, 0)) while a minimum of 1 is "
                         f"required by {estimator}.")
    if table.n > INT32_MAX:
        raise ValueError(f"X has {table.n} rows: the tree's node sizes are 32-bit, at most 2^31 - 1 rows")


def validate(calls, blocks, table, arg="X"):
    """The one-machine reader's refusals, from each piece's first bad values:
    the first column (then row) holding an infinite value; under the
    categorical criterion a numeric column's first fractional code or a code
    below 1. NaN is a missing value. Returns the largest code, each column's
    largest value (NaN where none is observed) and whether a value is
    missing."""
    found = calls.gather(calls.each(_pieces.refusals, blocks), "checking the data")
    offsets = np.concatenate([[0], np.cumsum(table.lengths)[:-1]])
    for j, name in enumerate(table.names):
        for (first_bad, bad, _, _, _, _, _), offset in zip(found, offsets):
            if first_bad[j] >= 0:
                refuse_infinite_value(name, int(offset + first_bad[j]), bad[j], arg)
    low = np.min([f[4] for f in found], axis=0)
    high = np.max([f[5] for f in found], axis=0)
    missing = any(f[6] for f in found)
    largest = np.where(np.isfinite(high), high, np.nan)
    if table.criterion != "categorical":
        return 0, largest, missing
    for j, (name, known) in enumerate(zip(table.names, table.levels)):
        if known is not None:
            continue
        fraction = next((f[3][j] for f in found if f[2][j] >= 0), None)
        refuse_codes(name, fraction, low[j], arg)
    top = float(np.nanmax(largest)) if not np.isnan(largest).all() else 1.0
    return largest_code(top, arg), largest, missing


# -- the fit -------------------------------------------------------------------------


def fit(estimator, X, settings, variable_kinds):
    """Grows the tree of the Dask collection X; returns what the estimator
    keeps: the grown tree's arrays, the table, the standardisation, the
    number of categories, the leaf summary's inputs."""
    from ._dask_growth import NODE_ROWS, TreeGrowth
    from ._params import variable_weights as checked_weights
    import dask

    client = current_client()
    calls = Calls(client)
    name = type(estimator).__name__
    given_weights = getattr(estimator, "variable_weights", None)
    table = read_dask(X, settings["criterion"], name, weighted=given_weights is not None)
    check_extent_dask(table, name)
    weights = checked_weights(given_weights, table.names)
    categorical = table.criterion == "categorical"
    mixed = table.criterion == "mixed"
    if categorical and settings["scale"]:
        raise ValueError("scale=True applies to numeric variables (criterion 'continuous' or "
                         "'mixed'): category codes are not standardised")
    blocks = client.compute([dask.delayed(table.convert)(part) for part in table.parts])
    kind, largest, missing = validate(calls, blocks, table)
    k = max([kind] + [len(v) for v in table.levels if v is not None]) if categorical else 0
    center = spread = None
    grown_from = blocks
    if settings["scale"]:
        center, spread = standardise(calls, blocks, table)
        grown_from = calls.each(_pieces.standardised, blocks, shared=(center, spread))
    node_rows = dask.config.get(NODE_ROWS, None)
    if node_rows is not None and (isinstance(node_rows, bool) or not isinstance(node_rows, (int, np.integer))
                                  or node_rows < 1):
        raise ValueError(f"dask.config '{NODE_ROWS}' must be a whole number of rows of at least 1, or None; "
                         f"got {node_rows!r}")
    criterion = (_engine.CRITERION_MIXED if mixed else
                 _engine.CRITERION_CATEGORICAL if categorical else _engine.CRITERION_CONTINUOUS)
    growth = TreeGrowth(calls, grown_from, table.lengths, table.p, {
        "criterion": criterion, "categories": k, "kinds": variable_kinds(table, settings["factor_splits"]),
        "variable_categories": variable_categories(table, largest), "weights": weights,
        "min_size": settings["min_size"], "max_depth": settings["max_depth"],
        "min_decrease": settings["min_decrease"], "max_leaves": settings["max_leaves"],
        "max_surrogates": settings["max_surrogates"], "missing": missing, "node_rows": node_rows})
    grown = growth.grow()
    fitted = Fitted(calls, table, blocks, grown_from, grown, center, spread, k)
    fitted.kind, fitted.stats = kind, growth.stats
    return fitted


def variable_categories(table, largest):
    """Under the mixed criterion, each categorical column's largest code
    present in the whole table (1 where none is observed), 0 for a
    continuous one, as the one-machine fit gives them; none otherwise."""
    if table.criterion != "mixed":
        return np.zeros(0, dtype=np.int32)
    return np.array([0 if levels is None else (1 if np.isnan(top) else max(1, int(top)))
                     for levels, top in zip(table.levels, largest)], dtype=np.int32)


def standardise(calls, blocks, table):
    """Each numeric column's centre and spread by the one-machine
    standardisation, over the column gathered on one worker in the data's
    order; under the mixed criterion a categorical column keeps its codes
    (centre 0, spread 1)."""
    numeric = [j for j, levels in enumerate(table.levels) if levels is None or table.criterion != "mixed"]

    def step(j):
        def submit():
            pieces = calls.each(_pieces.column_of, blocks, shared=(j,))
            return calls.submit(_pieces.centre_and_spread, calls.submit(_pieces.stack, *pieces))
        return submit

    found = calls.pipeline([(None, step(j)) for j in numeric], 2, "standardising the columns")
    center, spread = np.zeros(table.p), np.ones(table.p)
    for j, (c, s) in zip(numeric, found):
        center[j], spread[j] = c, s
    return center, spread


class Fitted:
    """What the fit leaves: the tree's arrays, and how to label and sum up
    the training rows."""

    def __init__(self, calls, table, blocks, grown_from, grown, center, spread, k):
        self.calls, self.table, self.blocks, self.grown_from = calls, table, blocks, grown_from
        self.grown, self.center, self.spread, self.k = grown, center, spread, k

    def leaf_summary(self, tree, leaf_number, codes_per_column):
        """The reports' per-leaf summary (vorn._summary) as the one-machine
        fit forms it, from the training rows' leaves, piece after piece in
        the data's order: each leaf's size; where a column is continuous,
        every column's observed count, mean and sum of squared deviations
        over its observed values; each categorical column's code counts."""
        from ._summary import LeafSummary

        calls = self.calls
        leaves = int(tree.n_leaves)
        leaf_of = calls.each(_pieces.leaf_numbers, self.grown_from, shared=(calls.share((tree, leaf_number)),))
        step = "summing up the leaves"
        summary = None
        if any(m is None for m in codes_per_column):
            state = None
            for b, leaf in zip(self.blocks, leaf_of):
                state = calls.submit(_pieces.leaf_sums, b, leaf, leaves, state)
            count, observed, means = calls.gather([calls.submit(_pieces.leaf_means, state)], step)[0]
            state = None
            for b, leaf in zip(self.blocks, leaf_of):
                state = calls.submit(_pieces.leaf_squares, b, leaf, means, state)
            m2 = calls.gather([state], step)[0]
            summary = LeafSummary(count, observed, means, m2)
        if all(m is None for m in codes_per_column):
            return summary
        parts = calls.each(_pieces.level_counts, self.blocks, leaf_of, shared=(leaves, codes_per_column))
        count, level_counts = calls.gather([calls.reduce(parts, _pieces.add_level_counts)], step)[0]
        if summary is None:
            summary = LeafSummary(count)
        summary.level_counts = level_counts
        return summary

    def leaves(self, tree):
        """Each training row's leaf (node number) as a Dask array, routed
        through the tree from the collection itself when computed."""
        return mapped(self.table, RouteRows(tree, self.center, self.spread, None), np.int32)


class RouteRows:
    """A partition's rows, read by the tree's reader, routed to their leaves;
    with `numbers`, those leaves' numbers (clusters)."""

    def __init__(self, tree, center, spread, numbers, convert=None):
        self.tree, self.center, self.spread, self.numbers, self.convert = tree, center, spread, numbers, convert

    def __call__(self, values):
        from ._tree import route

        data = np.asarray(values, dtype=np.float64)
        if self.center is not None:
            data = (data - self.center) / self.spread
        leaves = route(self.tree, data)
        return (self.numbers[leaves] if self.numbers is not None else leaves).astype(np.int64)


def mapped(table, fn, dtype):
    """fn over each partition's values, as one Dask array of rows."""
    import dask
    import dask.array as da

    pieces = [da.from_delayed(dask.delayed(lambda part, f=fn, c=table.convert: f(c(part)))(part),
                              shape=(int(length),), dtype=dtype)
              for part, length in zip(table.parts, table.lengths)]
    return da.concatenate(pieces)


class NewRows:
    """A partition of new data read as the tree's training data was read,
    standardised as it was, routed to its leaves."""

    def __init__(self, names, levels, criterion, k, center, spread, tree, estimator):
        self.names, self.levels, self.criterion, self.k = names, levels, criterion, k
        self.center, self.spread, self.tree, self.estimator = center, spread, tree, estimator

    def __call__(self, part):
        from ._input import read_new
        from ._tree import route

        data = read_new(part, self.names, self.levels, self.criterion, self.k, self.estimator)
        if self.center is not None:
            data = (data - self.center) / self.spread
        return route(self.tree, data).astype(np.int64)


def new_leaves(model, X):
    """The leaf (node number) of each row of the Dask collection X."""
    import dask
    import dask.array as da

    name = type(model).__name__
    if X.ndim != 2:
        raise ValueError(f"Found array with dim {X.ndim}. {name} expected 2 (a Dask array of rows).")
    if X.shape[1] != len(model._names):
        raise ValueError(f"X has {X.shape[1]} features, but {name} is expecting {len(model._names)} "
                         "features as input.")
    if hasattr(X, "columns"):
        parts, lengths = list(X.to_delayed()), list(X.map_partitions(len).compute())
    else:
        if X.numblocks[1] > 1:
            X = X.rechunk({1: -1})
        if any(np.isnan(c) for c in X.chunks[0]):
            X = X.compute_chunk_sizes()
        parts, lengths = list(X.to_delayed().ravel()), list(X.chunks[0])
    fn = NewRows(model._names, model.categories_, model.criterion_, model._k, model.center_, model.scale_,
                 model.tree_, name)
    pieces = [da.from_delayed(dask.delayed(fn)(part), shape=(int(length),), dtype=np.int64)
              for part, length in zip(parts, lengths)]
    return da.concatenate(pieces)
