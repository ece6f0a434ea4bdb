"""Mixed DataFrames: numbers beside categories in one tree. The bits are held
to the R package's in test_same_as_r.py; here the estimator's own paths:
the choice of criterion, one-kind identity, weights, threads, scaling, new
data and the reports of both kinds."""
import numpy as np
import pandas as pd
import pytest

import fixtures
import vorn


def bits(values):
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64)


def same_tree(a, b):
    for field in ("criterion", "node_criterion", "split_criterion", "threshold", "cutpoint"):
        np.testing.assert_array_equal(bits(getattr(a.tree_, field)), bits(getattr(b.tree_, field)))
    np.testing.assert_array_equal(a.tree_.feature, b.tree_.feature)
    np.testing.assert_array_equal(a.tree_.n_node_samples, b.tree_.n_node_samples)
    for x, y in zip(a.tree_.left_levels, b.tree_.left_levels):
        np.testing.assert_array_equal(x, y)
    np.testing.assert_array_equal(a.labels_, b.labels_)


def test_auto_takes_the_mixed_criterion_and_splits_both_kinds():
    X = fixtures.mixed_frame(600, 1)
    X["label"] = np.array(["a", "b", "c"])[X["colour"].cat.codes.to_numpy() % 3]
    model = vorn.DivisiveTree(max_depth=5, min_decrease=0.0).fit(X)
    assert model.criterion_ == "mixed"
    used = {X.columns[f] for f in model.tree_.feature[~model.tree_.is_leaf]}
    assert used & {"height", "income"} and used & {"colour", "size", "flag", "shape", "label"}
    # The default weights: every non-constant variable 1 at the root.
    assert model.tree_.criterion[0] == pytest.approx(X.shape[1], rel=1e-12)
    assert (model.variable_weights_ > 0).all()
    assert model.categories_[X.columns.get_loc("height")] is None
    assert model.categories_[X.columns.get_loc("flag")] == [False, True]


def test_one_kind_with_weights_one_is_that_kinds_tree():
    numbers = pd.DataFrame(fixtures.normal(400, 4, 2), columns=list("abcd"))
    same_tree(vorn.DivisiveTree("mixed", variable_weights=[1, 1, 1, 1], min_decrease=0.0).fit(numbers),
              vorn.DivisiveTree(min_decrease=0.0).fit(numbers))
    categories = fixtures.categorical_frame(400, 3)
    same_tree(vorn.DivisiveTree(variable_weights=np.ones(4), min_decrease=0.0).fit(categories),
              vorn.DivisiveTree(min_decrease=0.0).fit(categories))


def test_weights_by_name_or_position_and_the_defaults_given_back():
    X = fixtures.mixed_frame(500, 4)
    default = vorn.DivisiveTree(max_depth=4).fit(X)
    again = vorn.DivisiveTree(max_depth=4, variable_weights=dict(zip(X.columns[::-1], default.variable_weights_[::-1])))
    same_tree(again.fit(X), default)
    series = pd.Series(default.variable_weights_, index=X.columns)
    same_tree(vorn.DivisiveTree(max_depth=4, variable_weights=series).fit(X), default)
    # A zero weight keeps a variable out of every criterion.
    ignored = list(default.variable_weights_)
    ignored[0] = 0.0
    model = vorn.DivisiveTree(max_depth=4, variable_weights=ignored).fit(X)
    assert model.variable_weights_[0] == 0.0
    assert model.tree_.criterion[0] == pytest.approx(X.shape[1] - 1, rel=1e-12)


def test_the_tree_is_the_same_for_every_thread_count():
    X = fixtures.mixed_frame(4000, 5)
    one = vorn.DivisiveTree(max_depth=6, min_decrease=0.0, threads=1).fit(X)
    for threads in (2, 3, 8):
        same_tree(vorn.DivisiveTree(max_depth=6, min_decrease=0.0, threads=threads).fit(X), one)


def test_scale_standardises_the_numbers_and_keeps_the_categories():
    X = fixtures.mixed_frame(400, 6, spread=1e3)
    model = vorn.DivisiveTree(scale=True, max_depth=4).fit(X)
    numeric = np.array([c in ("height", "income", "score") for c in X.columns])
    np.testing.assert_array_equal(model.center_[~numeric], 0.0)
    np.testing.assert_array_equal(model.scale_[~numeric], 1.0)
    np.testing.assert_allclose(model.center_[numeric], X.loc[:, numeric].mean().to_numpy(), rtol=1e-14)
    np.testing.assert_array_equal(model.predict(X), model.labels_)
    plain = vorn.DivisiveTree(max_depth=4).fit(X)
    # Under the default weights standardising changes the criteria by rounding only.
    np.testing.assert_allclose(model.partition_table().criterion, plain.partition_table().criterion, rtol=1e-12)


def test_new_data_follow_the_rules_by_kind():
    X = fixtures.mixed_frame(500, 7)
    model = vorn.DivisiveTree(max_depth=4, min_decrease=0.0).fit(X)
    np.testing.assert_array_equal(model.predict(X), model.labels_)
    as_text = X.astype({"colour": str, "shape": object})
    np.testing.assert_array_equal(model.predict(as_text), model.labels_)
    unseen = X.head(2).astype({"colour": object})
    unseen.loc[unseen.index[0], "colour"] = "purple"
    with pytest.raises(ValueError, match="X column 'colour' has levels the tree has not seen: 'purple'"):
        model.predict(unseen)
    wrong = X.head(2).astype({"height": str})
    with pytest.raises(TypeError, match="X column 'height' holds categories"):
        model.predict(wrong)


def test_reports_show_each_variable_by_its_kind():
    X = fixtures.mixed_frame(500, 8)
    model = vorn.DivisiveTree(max_depth=3, min_decrease=0.0).fit(X)
    profiles = model.cluster_profiles(4)
    assert list(profiles.means.columns) == ["height", "income", "score"]
    assert list(profiles.shares) == ["colour", "size", "flag", "shape"]
    members = model.labels_for(4) == 2
    np.testing.assert_allclose(profiles.means.loc[2, "income"], X.income[members].mean(), rtol=1e-12)
    shares = X.colour[members].value_counts(normalize=True)
    np.testing.assert_allclose(profiles.shares["colour"].loc[2, shares.index], shares.to_numpy(), rtol=1e-12)
    text = repr(profiles)
    assert "mean (standard deviation) of each continuous variable" in text
    assert "modal level (its share) of each categorical variable" in text
    long = profiles.to_frame()
    assert set(long.statistic) == {"mean", "sd", "share"}
    report = model.export_text()
    assert "mixed criterion" in report and "variable weights the defaults" in report
    rules = model.rules(4)
    assert rules.n.sum() == len(X)
    import matplotlib
    matplotlib.use("Agg")
    model.plot(k=4)
