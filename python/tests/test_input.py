"""Data as Python users hold it: every form of the same table gives the same
tree, float64 in column-major order is read in place, and every refusal
names the column."""
import numpy as np
import pandas as pd
import pytest
from scipy import sparse

import fixtures
import vorn
from vorn._input import read_table


def grown(X, **settings):
    model = vorn.DivisiveTree(max_depth=5, min_decrease=0.0, **settings).fit(X)
    t = model.tree_
    return (t.feature.tolist(), t.cutpoint.view(np.uint64).tolist(), t.criterion.view(np.uint64).tolist(),
            [c.tolist() for c in t.left_levels], model.labels_.tolist())


def test_every_form_of_a_numeric_table_gives_the_same_tree():
    values = fixtures.tied(300, 4, 1) * 3 - 2  # whole numbers, ties
    expected = grown(np.asfortranarray(values))
    forms = [np.ascontiguousarray(values), values.astype(np.int64), values.astype(np.int32),
             values.tolist(), values[:, :].T.copy().T, pd.DataFrame(values),
             pd.DataFrame(values.astype(np.int16)), np.asarray(values, dtype=object),
             pd.DataFrame(values).astype("Int64"), values[::-1][::-1]]
    for X in forms:
        assert grown(X) == expected


def test_column_major_float64_is_read_in_place():
    values = np.asfortranarray(fixtures.normal(200, 3, 2))
    assert read_table(values, "auto").data is values
    # pandas holds a frame built from columns as one column-major block.
    frame = pd.DataFrame({name: values[:, j] for j, name in enumerate("abc")})
    assert np.shares_memory(read_table(frame, "auto").data, frame.to_numpy())
    transposed = read_table(np.ascontiguousarray(values), "auto", threads=3).data
    assert transposed.flags.f_contiguous
    np.testing.assert_array_equal(transposed, values)


def test_categories_strings_and_booleans_are_levels():
    rng = np.random.default_rng(3)
    labels = np.array(["north", "east", "south", "west"])[rng.integers(0, 4, 400)]
    sizes = np.array(["S", "M", "L"])[rng.integers(0, 3, 400)]
    flags = rng.random(400) < 0.3
    as_strings = pd.DataFrame({"region": labels, "size": sizes, "flag": flags})
    as_categories = pd.DataFrame({
        "region": pd.Categorical(labels, categories=sorted(set(labels))),
        "size": pd.Categorical(sizes, categories=sorted(set(sizes))),
        "flag": pd.Categorical(flags, categories=[False, True])})
    expected = grown(as_categories)
    assert grown(as_strings) == expected
    assert grown(as_strings.astype({"region": "string"})) == expected
    assert grown(np.column_stack([labels, sizes, flags.astype(object)]).astype(object)) == expected
    model = vorn.DivisiveTree().fit(as_strings)
    assert model.criterion_ == "categorical"
    assert model.categories_ == [["east", "north", "south", "west"], ["L", "M", "S"], [False, True]]


def test_ordered_categories_are_cut_and_unordered_split_by_subsets():
    X = fixtures.categorical_frame(1500, 4)
    model = vorn.DivisiveTree(max_depth=6, min_decrease=0.0).fit(X)
    tree = model.tree_
    inner = ~tree.is_leaf
    ordered_column = list(X.columns).index("size")
    assert (~tree.subset_split[inner & (tree.feature == ordered_column)]).all()
    assert tree.subset_split[inner & (tree.feature == list(X.columns).index("colour"))].any()
    cuts = vorn.DivisiveTree(max_depth=6, min_decrease=0.0, factor_splits="order").fit(X)
    assert not cuts.tree_.subset_split.any()


@pytest.mark.parametrize("X, criterion", [
    (fixtures.normal(20, 2, 1), "continuous"),
    (np.random.default_rng(1).random((20, 2)) < 0.5, "categorical"),
    # Booleans are categories (False, True), as R's logical columns are.
    (pd.DataFrame({"x": np.arange(20.0), "on": np.arange(20) % 3 == 0}), "mixed"),
    (pd.DataFrame({"c": pd.Categorical(list("ab") * 10), "on": np.arange(20) % 3 == 0}), "categorical"),
])
def test_auto_criterion(X, criterion):
    assert vorn.DivisiveTree(min_size=2).fit(X).criterion_ == criterion


def with_value(frame, column, row, value):
    values = frame[column].to_numpy(dtype=object).copy()
    values[row] = value
    return frame.assign(**{column: pd.Series(values, dtype=object)})


NUMBERS = pd.DataFrame({"height": np.linspace(1, 2, 12), "weight": np.linspace(50, 90, 12)})
LABELS = pd.DataFrame({"eye": ["brown", "blue", "green"] * 4, "hair": ["dark", "fair"] * 6})

REFUSALS = [
    ("infinite", NUMBERS.assign(height=np.where(np.arange(12) == 5, -np.inf, NUMBERS.height)), {},
     ValueError, "X column 'height' holds -inf at row 5: values must be finite"),
    ("infinite among missing values",
     NUMBERS.assign(weight=np.where(np.arange(12) == 3, np.nan, NUMBERS.weight),
                    height=np.where(np.arange(12) == 5, np.inf, NUMBERS.height)), {},
     ValueError, "X column 'height' holds inf at row 5: values must be finite"),
    ("negative surrogates", NUMBERS, {"max_surrogates": -1}, ValueError, "max_surrogates must be a whole number in 0"),
    ("strings and numbers", with_value(LABELS, "eye", 4, 3.5), {}, TypeError,
     r"X column 'eye' mixes strings with other values \(float\)"),
    ("a dict", with_value(NUMBERS, "height", 0, {"a": 1}), {}, TypeError,
     "X column 'height' cannot be read as numbers: .*argument must be a string or a real number"),
    ("times", NUMBERS.assign(when=pd.date_range("2020-01-01", periods=12)), {}, TypeError,
     r"X column 'when' has dtype datetime64\[ns\]: a column holds numbers, booleans or categories; "
     r"\.astype\('int64'\) gives nanoseconds since 1970-01-01, and \.dt\.year or \.dt\.month_name\(\)"),
    ("durations", NUMBERS.assign(took=pd.to_timedelta(np.arange(12), unit="s")), {}, TypeError,
     r"X column 'took' has dtype timedelta64\[ns\]: .*\.dt\.total_seconds\(\) gives numbers"),
    ("categories, continuous", LABELS.assign(age=np.arange(12.0)), {"criterion": "continuous"}, TypeError,
     "X column 'eye' holds categories .*: criterion='continuous' reads only numbers; criterion='mixed' "
     r"\(or the default 'auto'\) splits it by its levels beside the numeric columns"),
    ("weights, categorical", LABELS, {"criterion": "categorical", "variable_weights": [1, 1]}, ValueError,
     "variable_weights apply under criterion='mixed'"),
    ("fractional codes", NUMBERS, {"criterion": "categorical"}, ValueError,
     r"X column 'height' holds 1\.09\d+: under criterion='categorical' a numeric column holds "
     "whole-number category codes"),
    ("codes from 0", pd.DataFrame({"g": np.arange(12) % 3}), {"criterion": "categorical"}, ValueError,
     r"X column 'g' holds 0\.0: .*category codes 1\.\.k; .astype\('category'\)"),
    ("duplicated names", pd.DataFrame(np.ones((4, 2)), columns=["a", "a"]), {}, ValueError,
     "X has duplicated column names 'a'"),
    ("sparse", sparse.csr_matrix(np.eye(5)), {}, TypeError, r"sparse input is not supported; X\.toarray\(\)"),
    ("one dimension", np.arange(5.0), {}, ValueError, "Expected 2D array, got 1D array"),
    ("complex", np.ones((4, 2), dtype=complex), {}, ValueError, "Complex data not supported"),
    ("one row", np.ones((1, 3)), {}, ValueError, r"1 sample\(s\) .* a tree needs 2 observations"),
    ("no columns", np.ones((5, 0)), {}, ValueError, r"0 feature\(s\) \(shape=\(5, 0\)\) while a minimum of 1"),
]


@pytest.mark.parametrize("X, settings, error, message", [case[1:] for case in REFUSALS],
                         ids=[case[0] for case in REFUSALS])
def test_refusals_name_the_column(X, settings, error, message):
    with pytest.raises(error, match=message):
        vorn.DivisiveTree(min_size=2, **settings).fit(X)


def test_new_observations_are_read_as_the_tree_was():
    X = fixtures.categorical_frame(300, 5)
    model = vorn.DivisiveTree(max_depth=3, min_decrease=0.0).fit(X)
    unseen = X.head(3).astype({"colour": object})
    unseen.loc[1, "colour"] = "teal"
    with pytest.raises(ValueError, match="X column 'colour' has levels the tree has not seen: 'teal'"):
        model.predict(unseen)
    # Strings for a categorical column are matched to its levels by value.
    as_strings = X.astype({"colour": str, "shape": str})
    np.testing.assert_array_equal(model.predict(as_strings), model.labels_)
    with pytest.raises(ValueError, match="X has 3 features, but DivisiveTree is expecting 2 features"):
        vorn.DivisiveTree().fit(np.ones((5, 2))).predict(np.ones((2, 3)))
    with pytest.raises(ValueError, match="Feature names must be in the same order"):
        model.predict(X[X.columns[::-1]])

    numeric = vorn.DivisiveTree().fit(NUMBERS)
    with pytest.raises(TypeError, match="X column 'weight' holds categories"):
        numeric.predict(NUMBERS.assign(weight=["a"] * 12))
    with pytest.raises(ValueError, match="X column 'height' holds inf"):
        numeric.predict(NUMBERS.assign(height=np.inf))

    codes = pd.DataFrame({"g": np.arange(12) % 3 + 1.0, "h": np.arange(12) % 4 + 1.0})
    coded = vorn.DivisiveTree(criterion="categorical", min_size=2).fit(codes)
    with pytest.raises(ValueError, match=r"X column 'h' holds 5\.0: .* codes 1\.\.4"):
        coded.predict(codes.assign(h=5.0))


def test_missing_values_are_kept_in_every_form_and_placed_by_surrogates():
    """NaN, None and pandas' NA in numbers and categories are missing values:
    the rows are kept, every form gives the same tree, and predict() sends
    the training rows where fit() placed them."""
    values = fixtures.blobs(400, 4, 4, 31)[0]
    mask = np.random.default_rng(32).random(values.shape) < 0.15
    values[mask] = np.nan
    expected = grown(np.asfortranarray(values))
    frame = pd.DataFrame(values, columns=list("abcd"))
    for X in [np.ascontiguousarray(values), frame, frame.astype("Float64"), frame.astype(object)]:
        assert grown(X) == expected
    model = vorn.DivisiveTree(max_depth=5, min_decrease=0.0).fit(frame)
    assert model.labels_.shape == (400,)
    np.testing.assert_array_equal(model.predict(frame), model.labels_)
    assert sum(len(s) for s in model.tree_.surrogates) > 0
    # Missing categories: NaN, None and pandas' NA among strings, and no level
    # in a categorical column, all alike.
    labels = fixtures.categorical_frame(300, 33)
    rng = np.random.default_rng(34)
    for name in ("colour", "shape"):
        labels.loc[rng.random(300) < 0.2, name] = np.nan
    cat_model = vorn.DivisiveTree(max_depth=4, min_decrease=0.0).fit(labels)
    np.testing.assert_array_equal(cat_model.predict(labels), cat_model.labels_)
    as_text = labels.astype({"colour": object, "shape": object})
    texts = []
    for missing in (np.nan, None, pd.NA):
        form = as_text.copy()
        for name in ("colour", "shape"):
            form[name] = [missing if pd.isna(v) else str(v) for v in form[name]]
        texts.append(grown(form))
    assert texts[0] == texts[1] == texts[2]
    strings = as_text.copy()
    for name in ("colour", "shape"):
        strings[name] = pd.Categorical(strings[name], categories=sorted(strings[name].dropna().unique()))
    assert texts[0] == grown(strings)
    # A row missing everything goes to the blind side at every split.
    tree = model.tree_
    node = 0
    while not tree.is_leaf[node]:
        node = tree.children_left[node] if tree.blind_left[node] else tree.children_right[node]
    assert model.apply(pd.DataFrame(np.full((1, 4), np.nan), columns=list("abcd")))[0] == node
    # No surrogates: the rows missing a split's variable all go to its blind side.
    bare = vorn.DivisiveTree(max_depth=5, min_decrease=0.0, max_surrogates=0).fit(frame)
    assert all(len(s) == 0 for s in bare.tree_.surrogates)
    np.testing.assert_array_equal(bare.predict(frame), bare.labels_)
    # The reports take missing values too.
    model.rules()
    model.export_text()
    profiles = model.cluster_profiles()
    assert np.isfinite(profiles.means.to_numpy(dtype=float)).all()
