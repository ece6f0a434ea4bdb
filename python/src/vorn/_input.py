"""The data as Python users hold it, turned into the column-major float64
matrix the engine reads.

Accepted: NumPy arrays (float64 in either memory order, other floats,
integers, booleans, strings, objects), lists of rows, and pandas DataFrames
with numeric, boolean, ``category`` (ordered or not) and string columns.
Each column is read once into a kind of its own (a number, a boolean, a
category with its levels, a string), so that per-column kinds and missing
values can be handed on as they are; the criterion then decides what each
kind becomes:

- continuous: numbers as they are, booleans as 0 and 1;
- categorical: categories and strings as level codes 1, 2, ... (strings'
  levels sorted), booleans as the levels False, True, numbers as the codes
  themselves (whole numbers 1..k);
- mixed: numbers as they are (continuous), categories, strings and booleans
  as level codes (categorical).

A float64 array already in column-major order is read in place; one in
row-major order is transposed once. Every refusal names the column.
"""
import numpy as np
import pandas as pd

INT32_MAX = 2**31 - 1

NUMBER, BOOLEAN, CATEGORY, STRING = "number", "boolean", "category", "string"


class Column:
    """One column as read: its kind, its values (floats for numbers and
    booleans, level codes 1.. for categories and strings, NaN where missing)
    and, for categories and strings, the levels and whether they are
    ordered."""

    __slots__ = ("kind", "values", "levels", "ordered")

    def __init__(self, kind, values, levels=None, ordered=False):
        self.kind, self.values, self.levels, self.ordered = kind, values, levels, ordered


class Table:
    """The engine's matrix with what each column is: `levels[j]` is None for
    a column of numbers (or codes given as numbers), else its level labels
    (code c stands for levels[c - 1]); `ordered[j]` says whether a
    categorical column's levels are ordered (split by cuts along the codes)."""

    __slots__ = ("data", "names", "levels", "ordered", "criterion", "numeric")

    def __init__(self, data, names, levels, ordered, criterion, numeric):
        self.data, self.names, self.levels = data, names, levels
        self.ordered, self.criterion = ordered, criterion
        # Per column: a column of numbers (continuous, or codes under the
        # categorical criterion).
        self.numeric = numeric


def shown(value):
    """A value as messages show it."""
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    return repr(value.item() if isinstance(value, np.generic) else value)


# -- shape -------------------------------------------------------------------

def is_sparse(X):
    try:
        from scipy import sparse
    except ImportError:
        return False
    return sparse.issparse(X)


def refuse_shape(X, arg, estimator):
    """Refuses what is not a table of at least one row and one column, with
    scikit-learn's wording (its conformance checks and users know it)."""
    if is_sparse(X):
        raise TypeError(f"{arg} is a sparse matrix: sparse input is not supported; "
                        f"{arg}.toarray() gives the dense array vorn reads")
    ndim = np.ndim(X)
    if ndim == 0:
        raise ValueError(f"Expected 2D array, got scalar array instead:\n{arg}={X!r}.\n"
                         "Reshape your data either using array.reshape(-1, 1) if your data has "
                         "a single feature or array.reshape(1, -1) if it contains a single sample.")
    if ndim == 1:
        raise ValueError(f"Expected 2D array, got 1D array instead:\n{arg}={np.asarray(X)!r}.\n"
                         "Reshape your data either using array.reshape(-1, 1) if your data has "
                         "a single feature or array.reshape(1, -1) if it contains a single sample.")
    if ndim > 2:
        raise ValueError(f"Found array with dim {ndim}. {estimator} expected <= 2.")


def check_extent(n, p, arg, estimator, minimum=1):
    shape = (n, p)
    if n < minimum:
        raise ValueError(f"Found array with {n} sample(s) (shape={shape}) while a minimum of "
                         f"{minimum} is required by {estimator}"
                         + (": a tree needs 2 observations (rows) or more." if minimum > 1 else "."))
    if p < 1:
        raise ValueError(f"Found array with {p} feature(s) (shape={shape}) while a minimum of 1 "
                         f"is required by {estimator}.")
    if n * p > INT32_MAX:
        raise ValueError(f"{arg} is too large: {n} rows times {p} columns exceed the engine's "
                         "limit of 2^31 - 1 values")


def column_names(X, p):
    """Column names: a DataFrame's (as text), else x0, x1, ...; unique,
    since rules and reports name variables by them."""
    if isinstance(X, pd.DataFrame):
        return distinct_names(X.columns)
    return [f"x{j}" for j in range(p)]


def distinct_names(columns):
    """A data frame's column names as text, refused when two are the same."""
    names = [str(c) for c in columns]
    seen, twice = set(), []
    for name in names:
        if name in seen and name not in twice:
            twice.append(name)
        seen.add(name)
    if twice:
        raise ValueError(f"X has duplicated column names {listing(twice)}: give each column its own name")
    return names


# -- columns -----------------------------------------------------------------

def numbers_of(values, name, arg):
    """A column of numbers (any real dtype, or objects holding numbers) as float64."""
    try:
        return np.asarray(values, dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise TypeError(f"{arg} column '{name}' cannot be read as numbers: {error}") from None


def factorized(values, ordered=False):
    """Codes 1.. (NaN where missing) and the sorted levels of a column."""
    codes, levels = pd.factorize(values, sort=True)
    out = codes.astype(np.float64) + 1.0
    out[codes < 0] = np.nan
    return Column(STRING, out, list(levels), ordered)


def object_column(values, name, arg):
    """An object column: strings, booleans or numbers, each kind alone."""
    present = [v for v in values if not (v is None or (isinstance(v, float) and v != v) or v is pd.NA)]
    if present and all(isinstance(v, str) for v in present):
        return factorized(values)
    if present and all(isinstance(v, (bool, np.bool_)) for v in present):
        return boolean_column(values)
    strings = [v for v in present if isinstance(v, str)]
    if strings:
        others = sorted({type(v).__name__ for v in present if not isinstance(v, str)})
        raise TypeError(f"{arg} column '{name}' mixes strings with other values ({', '.join(others)}): "
                        "a column holds numbers, booleans or categories; "
                        ".astype(str) or .astype('category') makes it one kind")
    return Column(NUMBER, numbers_of(values, name, arg))


def boolean_column(values):
    out = np.full(len(values), np.nan)
    for i, v in enumerate(values):
        if isinstance(v, (bool, np.bool_)):
            out[i] = float(v)
    return Column(BOOLEAN, out)


def series_column(series, name, arg):
    dtype = series.dtype
    if isinstance(dtype, pd.CategoricalDtype):
        codes = series.cat.codes.to_numpy()
        out = codes.astype(np.float64) + 1.0
        out[codes < 0] = np.nan
        return Column(CATEGORY, out, list(dtype.categories), bool(dtype.ordered))
    if pd.api.types.is_bool_dtype(dtype):
        if isinstance(dtype, np.dtype):
            return Column(BOOLEAN, series.to_numpy().astype(np.float64))
        return Column(BOOLEAN, series.to_numpy(dtype=np.float64, na_value=np.nan))
    if pd.api.types.is_string_dtype(dtype) and not pd.api.types.is_object_dtype(dtype):
        return factorized(series.to_numpy(dtype=object))
    if pd.api.types.is_complex_dtype(dtype):
        raise ValueError(f"Complex data not supported: {arg} column '{name}' is complex")
    if pd.api.types.is_numeric_dtype(dtype):
        return Column(NUMBER, series.to_numpy(dtype=np.float64, na_value=np.nan))
    if pd.api.types.is_object_dtype(dtype):
        return object_column(series.to_numpy(), name, arg)
    if pd.api.types.is_datetime64_any_dtype(dtype):
        fix = (f".astype('int64') gives nanoseconds since 1970-01-01, and .dt.year or .dt.month_name() "
               "a number or a category")
    elif pd.api.types.is_timedelta64_dtype(dtype):
        fix = ".dt.total_seconds() gives numbers"
    elif isinstance(dtype, pd.PeriodDtype):
        fix = ".dt.start_time gives dates, .astype(str) a category"
    else:
        fix = "convert it (for example .astype('float64') for numbers, .astype('category') for labels)"
    raise TypeError(f"{arg} column '{name}' has dtype {dtype}: a column holds numbers, booleans or "
                    f"categories; {fix}")


def array_columns(array, names, arg):
    """The columns of a 2-D array that is not all numbers."""
    kind = array.dtype.kind
    if kind in "US":
        return [factorized(array[:, j]) for j in range(array.shape[1])]
    if kind == "b":
        return [Column(BOOLEAN, array[:, j].astype(np.float64)) for j in range(array.shape[1])]
    if kind == "O":
        return [object_column(array[:, j], names[j], arg) for j in range(array.shape[1])]
    raise TypeError(f"{arg} has dtype {array.dtype}: vorn reads numbers, booleans and categories")


# -- the criterion and the matrix --------------------------------------------

def resolve_criterion(criterion, kinds, names, arg, weighted=False):
    """The criterion of the table: "auto" takes the continuous one for
    numbers only, the categorical one for categories only (pandas
    ``category``, strings, booleans) and the mixed one for both, or when
    variable weights are given."""
    categorical = [names[j] for j, k in enumerate(kinds) if k in (CATEGORY, STRING)]
    numeric = [names[j] for j, k in enumerate(kinds) if k == NUMBER]
    if criterion == "auto":
        if weighted or (numeric and len(numeric) < len(kinds)):
            return "mixed"
        return "continuous" if numeric else "categorical"
    if weighted and criterion != "mixed":
        raise ValueError(f"variable_weights apply under criterion='mixed' (the default 'auto' takes it "
                         f"when they are given); criterion='{criterion}' weighs every variable 1")
    if criterion == "continuous" and categorical:
        j = names.index(categorical[0])
        raise TypeError(f"{arg} column '{names[j]}' holds categories ({kinds[j]}): criterion='continuous' "
                        "reads only numbers; criterion='mixed' (or the default 'auto') splits it by its "
                        "levels beside the numeric columns")
    return criterion


def listing(names, most=4):
    shown_names = ", ".join(f"'{n}'" for n in names[:most])
    return shown_names + (f" and {len(names) - most} more" if len(names) > most else "")


def refuse_infinite(data, names, arg):
    """The first column holding an infinite value, with the row. NaN (and
    pandas' NA, None in categories) is a missing value: surrogate splits
    place its rows."""
    bad = np.isinf(data)
    if not bad.any():
        return
    j = int(np.argmax(bad.any(axis=0)))
    i = int(np.argmax(bad[:, j]))
    refuse_infinite_value(names[j], i, data[i, j], arg)


def refuse_infinite_value(name, i, value, arg):
    """Column `name` holds an infinite `value` at row i."""
    raise ValueError(f"{arg} column '{name}' holds {value!r} at row {i}: values must be finite "
                     "(inf is not a number a sum of squares can take); NaN stands for a missing value")


def check_codes(data, names, levels, arg="X"):
    """Category codes: whole numbers of at least 1 (codes of levels are so
    by construction). Returns the largest code present."""
    for j, known in enumerate(levels):
        if known is not None:
            continue
        column = data[:, j]
        column = column[~np.isnan(column)]
        if column.size == 0:
            continue
        fractional = column != np.trunc(column)
        refuse_codes(names[j], column[fractional][0] if fractional.any() else None, column.min(), arg)
    largest = float(np.nanmax(data)) if not np.isnan(data).all() else 1.0
    return largest_code(largest, arg)


def refuse_codes(name, fraction, smallest, arg):
    """A numeric column of codes holding a fractional value (the first), or
    a smallest value below 1."""
    if fraction is not None:
        raise ValueError(f"{arg} column '{name}' holds {shown(fraction)}: under "
                         "criterion='categorical' a numeric column holds whole-number category "
                         "codes 1..k; criterion='mixed' (or the default 'auto') takes numeric "
                         "columns as continuous beside the categories, and .astype('category') "
                         "turns other values into categories")
    if smallest < 1:
        raise ValueError(f"{arg} column '{name}' holds {shown(smallest)}: under "
                         "criterion='categorical' a numeric column holds category codes 1..k; "
                         ".astype('category') turns other codes (such as 0/1) into categories")


def largest_code(largest, arg):
    if largest > INT32_MAX - 2:
        raise ValueError(f"{arg} holds category codes up to {largest:.0f}: the engine's category "
                         "tables cannot hold so many; recode the categories as 1, 2, ... "
                         "(.astype('category') does)")
    return int(largest)


def read_table(X, criterion, estimator="DivisiveTree", arg="X", threads=1, weighted=False):
    """The Table of X under `criterion` ("auto", "continuous", "categorical"
    or "mixed"); `weighted`: variable weights are given."""
    refuse_shape(X, arg, estimator)
    frame = X if isinstance(X, pd.DataFrame) else None
    array = None
    if frame is None:
        array = np.asarray(X)
        if array.dtype.kind == "c":
            raise ValueError("Complex data not supported")
        refuse_shape(array, arg, estimator)
    n, p = frame.shape if frame is not None else array.shape
    check_extent(n, p, arg, estimator, minimum=2)
    names = column_names(X, p)

    if array is not None and array.dtype.kind in "fiu":
        kinds, levels, ordered = [NUMBER] * p, [None] * p, [False] * p
        criterion = resolve_criterion(criterion, kinds, names, arg, weighted)
        data = column_major(array, threads)
    else:
        if frame is not None:
            columns = [series_column(frame.iloc[:, j], names[j], arg) for j in range(p)]
        else:
            columns = array_columns(array, names, arg)
        kinds = [c.kind for c in columns]
        criterion = resolve_criterion(criterion, kinds, names, arg, weighted)
        levels = [levels_of(c, criterion) for c in columns]
        if criterion in ("categorical", "mixed"):
            # Booleans are 0/1 as numbers, codes 1/2 (False, True) as levels.
            for c in columns:
                if c.kind == BOOLEAN:
                    c.values = c.values + 1.0
        ordered = [c.ordered for c in columns]
        data = frame_matrix(frame, columns, n, p, threads)
    if not np.isfinite(data).all():
        refuse_infinite(data, names, arg)
    return Table(data, names, levels, ordered, criterion, [v is None for v in levels])


def column_major(array, threads):
    """A numeric array as column-major float64: in place when it is so
    already, transposed once (on the engine's threads) when it is row-major
    float64, converted in one pass otherwise."""
    if array.dtype == np.float64 and array.flags.f_contiguous:
        return array
    if array.dtype == np.float64 and array.flags.c_contiguous:
        from . import _engine
        return _engine.transpose(array, threads)
    return np.asarray(array, dtype=np.float64, order="F")


def levels_of(column, criterion):
    if column.kind in (CATEGORY, STRING):
        return column.levels
    if column.kind == BOOLEAN and criterion in ("categorical", "mixed"):
        return [False, True]
    return None


def frame_matrix(frame, columns, n, p, threads):
    """The matrix of the columns: a DataFrame of numbers only is read in
    place where pandas holds it as one float64 block in column-major order
    (a frame built from columns), transposed once where that block is a
    row-major matrix's."""
    if frame is not None and all(dtype == np.float64 for dtype in frame.dtypes):
        data = frame.to_numpy(dtype=np.float64)
        if data.flags.f_contiguous or data.flags.c_contiguous:
            return column_major(data, threads)
    data = np.empty((n, p), dtype=np.float64, order="F")
    for j, column in enumerate(columns):
        data[:, j] = column.values
    return data


# -- new observations ----------------------------------------------------------

def read_new(X, names, levels, criterion, k, estimator="DivisiveTree", arg="X"):
    """New observations as the numbers the tree's rules compare: columns in
    the fitted order, categories turned into the fitted level codes (a
    level never seen is refused), codes given as numbers checked against
    1..k. Standardisation is the caller's."""
    refuse_shape(X, arg, estimator)
    frame = X if isinstance(X, pd.DataFrame) else None
    array = None if frame is not None else np.asarray(X)
    if array is not None:
        if array.dtype.kind == "c":
            raise ValueError("Complex data not supported")
        refuse_shape(array, arg, estimator)
    n, p = frame.shape if frame is not None else array.shape
    if p != len(names):
        raise ValueError(f"X has {p} features, but {estimator} is expecting {len(names)} "
                         "features as input.")
    check_extent(n, p, arg, estimator)
    if array is not None and array.dtype.kind in "fiub" and all(v is None for v in levels):
        data = np.asarray(array, dtype=np.float64)
    else:
        data = np.empty((n, p), dtype=np.float64, order="F")
        for j in range(p):
            raw = frame.iloc[:, j] if frame is not None else array[:, j]
            data[:, j] = new_column(raw, names[j], levels[j], criterion, arg)
    if not np.isfinite(data).all():
        refuse_infinite(data, names, arg)
    if criterion == "categorical":
        for j in range(p):
            if levels[j] is None:
                check_new_codes(data[:, j], names[j], k, arg)
    return data


def new_column(raw, name, known, criterion, arg):
    if known is None:
        column = series_column(raw, name, arg) if isinstance(raw, pd.Series) else (
            object_column(raw, name, arg) if raw.dtype.kind == "O" else
            factorized(raw) if raw.dtype.kind in "US" else Column(NUMBER, numbers_of(raw, name, arg)))
        if column.kind in (CATEGORY, STRING):
            held = "category codes given as numbers" if criterion == "categorical" else "numbers"
            raise TypeError(f"{arg} column '{name}' holds categories ({column.kind}): the tree's "
                            f"column '{name}' holds {held}")
        return column.values
    values = raw.to_numpy(dtype=object) if isinstance(raw, pd.Series) else np.asarray(raw, dtype=object)
    codes = pd.Categorical(values, categories=known).codes
    missing = pd.isna(values)
    unseen = (codes < 0) & ~missing
    if unseen.any():
        levels = list(dict.fromkeys(values[unseen].tolist()))
        listed = ", ".join(shown(v) for v in levels[:5]) + (" ..." if len(levels) > 5 else "")
        raise ValueError(f"{arg} column '{name}' has levels the tree has not seen: {listed}")
    out = codes.astype(np.float64) + 1.0
    out[missing] = np.nan
    return out


def check_new_codes(column, name, k, arg):
    column = column[~np.isnan(column)]
    bad = (column != np.trunc(column)) | (column < 1) | (column > k)
    if bad.any():
        raise ValueError(f"{arg} column '{name}' holds {shown(column[bad][0])}: the tree's column "
                         f"'{name}' holds category codes 1..{k}")
