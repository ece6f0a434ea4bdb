"""DivisiveTree as a scikit-learn estimator: the conformance suite, its
parameters, the tree for every thread count, predictions that follow the
rules, and the engine working outside the GIL."""
import os
import pickle
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
from sklearn.utils.estimator_checks import parametrize_with_checks

import fixtures
import vorn


@parametrize_with_checks([vorn.DivisiveTree()])
def test_scikit_learn_conformance(estimator, check):
    check(estimator)


def tree_bits(model):
    t = model.tree_
    doubles = [t.criterion, t.node_criterion, t.split_criterion, t.threshold, t.cutpoint]
    ints = [t.children_left, t.children_right, t.feature, t.n_node_samples, t.left_size]
    return ([np.ascontiguousarray(d).view(np.uint64).tolist() for d in doubles]
            + [i.tolist() for i in ints] + [[c.tolist() for c in t.left_levels], model.labels_.tolist()])


@pytest.mark.parametrize("make, settings", [
    (lambda: fixtures.blobs(6000, 5, 8, 1)[0], dict(max_depth=6, min_decrease=0.0)),
    (lambda: fixtures.tied(5000, 6, 2), dict(max_depth=5, min_size=2, min_decrease=0.0)),
    (lambda: fixtures.categorical_frame(4000, 3), dict(max_depth=5, min_decrease=0.0)),
    (lambda: fixtures.blobs(3000, 4, 5, 4)[0], dict(max_leaves=11, scale=True)),
], ids=["blobs", "tied", "categories", "best first, scaled"])
def test_same_tree_for_every_thread_count(make, settings):
    X = make()
    one = tree_bits(vorn.DivisiveTree(**settings, threads=1).fit(X))
    for threads in (2, 3, 8):
        assert tree_bits(vorn.DivisiveTree(**settings, threads=threads).fit(X)) == one


@pytest.mark.parametrize("make, settings", [
    (lambda: fixtures.blobs(2000, 4, 6, 5)[0] * [1, 1e3, 1e-3, 7], dict(scale=True, max_depth=6)),
    (lambda: fixtures.tied(2000, 4, 6), dict(max_depth=6, min_size=2, min_decrease=0.0)),
    (lambda: fixtures.categorical_frame(2000, 7), dict(max_depth=6, min_decrease=0.0)),
    (lambda: fixtures.categorical_frame(2000, 8), dict(factor_splits="order", min_decrease=0.0)),
], ids=["scaled", "tied", "subsets", "codes"])
def test_rules_send_the_training_rows_to_their_leaves(make, settings):
    X = make()
    model = vorn.DivisiveTree(**settings).fit(X)
    np.testing.assert_array_equal(model.apply(X), model._leaf_of)
    np.testing.assert_array_equal(model.predict(X), model.labels_)
    for k in (1, 2, model.n_leaves_):
        np.testing.assert_array_equal(model.labels_for(k, X), model.cut(k))
    tree = model.tree_
    inner = ~tree.is_leaf
    np.testing.assert_array_equal(
        tree.n_node_samples[inner],
        tree.n_node_samples[tree.children_left[inner]] + tree.n_node_samples[tree.children_right[inner]])
    np.testing.assert_array_equal(tree.left_size[inner], tree.n_node_samples[tree.children_left[inner]])
    assert (tree.feature[~inner] == -2).all() and (tree.feature[inner] >= 0).all()


def test_a_level_absent_from_a_node_goes_right():
    # The root splits on b (it ties with a and comes first); its left child
    # holds only the levels p and q of a and splits them, so r and s, absent
    # there, go right with q.
    import pandas as pd

    a = pd.Categorical(list("pq" * 10 + "rs" * 10), categories=list("pqrs"))
    b = pd.Categorical(["u"] * 20 + ["v"] * 20, categories=["u", "v"])
    model = vorn.DivisiveTree(min_size=2, max_depth=2, min_decrease=0.0).fit(
        pd.DataFrame({"b": b, "a": a}))
    tree = model.tree_
    assert tree.feature[0] == 0 and tree.feature[1] == 1
    np.testing.assert_array_equal(tree.left_levels[1], [0])
    probe = pd.DataFrame({"b": pd.Categorical(["u"] * 4, categories=["u", "v"]),
                          "a": pd.Categorical(list("pqrs"), categories=list("pqrs"))})
    p, q, r, s = model.apply(probe)
    assert p == tree.children_left[1] and q == r == s == tree.children_right[1]


def test_n_clusters_gives_labels_and_predictions_of_that_cut():
    X, _ = fixtures.blobs(900, 3, 4, 10)
    model = vorn.DivisiveTree(n_clusters=4, max_depth=5).fit(X)
    full = vorn.DivisiveTree(max_depth=5).fit(X)
    assert model.n_clusters_ == 4 and model.n_leaves_ == full.n_leaves_
    np.testing.assert_array_equal(model.labels_, full.cut(4))
    np.testing.assert_array_equal(model.predict(X[::7]), full.labels_for(4, X[::7]))


PARAMETER_CASES = [
    (dict(criterion="kmeans"), ValueError, "criterion must be one of 'auto', 'continuous', 'categorical'"),
    (dict(min_size=1), ValueError, r"min_size must be a whole number in 2\.\."),
    (dict(min_size=5.0), TypeError, "min_size must be a whole number; got 5.0"),
    (dict(max_depth=-1), ValueError, r"max_depth must be a whole number in 0\.\."),
    (dict(max_depth=True), TypeError, "max_depth must be a whole number or None"),
    (dict(max_leaves=0), ValueError, r"max_leaves must be a whole number in 1\.\."),
    (dict(min_decrease=1.5), ValueError, "min_decrease must lie between 0 and 1; got 1.5"),
    (dict(min_decrease="0.1"), TypeError, "min_decrease must be a number"),
    (dict(scale="yes"), TypeError, "scale must be True or False"),
    (dict(factor_splits="all"), ValueError, "factor_splits must be one of 'subset', 'order', 'prefix'"),
    (dict(threads=0), ValueError, r"threads must be a whole number in 1\.\."),
    (dict(n_clusters=0), ValueError, r"n_clusters must be a whole number in 1\.\."),
    (dict(verbose=-1), ValueError, r"verbose must be a whole number in 0\.\."),
    (dict(variable_weights=[1]), ValueError, "variable_weights must hold one weight per feature: 2 features, 1 weights"),
    (dict(variable_weights=[1, -1]), ValueError, "variable_weights must be finite and 0 or more: feature 'x1' has -1"),
    (dict(variable_weights=[1, float("nan")]), ValueError, "feature 'x1' has nan"),
    (dict(variable_weights=[1, "2"]), TypeError, "variable_weights must be numbers: feature 'x1' has '2'"),
    (dict(variable_weights={"x0": 1}), ValueError, "variable_weights gives no weight to 'x1': name every feature"),
    (dict(variable_weights={"x0": 1, "x1": 1, "x9": 2}), ValueError, "variable_weights names 'x9', not among the features"),
    (dict(variable_weights="12"), TypeError, "variable_weights must be one number per feature"),
    (dict(variable_weights=[1, 2], criterion="continuous"), ValueError, "variable_weights apply under criterion='mixed'"),
]


@pytest.mark.parametrize("params, error, message", PARAMETER_CASES)
def test_parameters_are_checked_at_fit(params, error, message):
    model = vorn.DivisiveTree(**params)  # set_params and the constructor accept anything
    with pytest.raises(error, match=message):
        model.fit(fixtures.normal(30, 2, 1))


def test_scale_applies_to_numeric_variables_only():
    with pytest.raises(ValueError, match=r"scale=True applies to numeric variables \(criterion 'continuous' "
                                         r"or 'mixed'\): category codes are not standardised"):
        vorn.DivisiveTree(scale=True).fit(fixtures.categorical_frame(50, 1))


def test_pickled_model_predicts_and_reports_the_same():
    X = fixtures.categorical_frame(800, 11)
    model = vorn.DivisiveTree(max_depth=4, min_decrease=0.0).fit(X)
    again = pickle.loads(pickle.dumps(model))
    np.testing.assert_array_equal(again.predict(X), model.predict(X))
    assert again.export_text() == model.export_text()
    assert again.rules(3).equals(model.rules(3))
    assert repr(again.cluster_profiles(3)) == repr(model.cluster_profiles(3))


def test_the_engine_runs_outside_the_gil():
    X = np.asfortranarray(fixtures.normal(300_000, 8, 12))
    model = vorn.DivisiveTree(max_depth=8, min_decrease=0.0, threads=1)
    grower = threading.Thread(target=model.fit, args=(X,))
    ticks = [time.perf_counter()]
    grower.start()
    while grower.is_alive():
        time.sleep(0.001)
        ticks.append(time.perf_counter())
    grower.join()
    assert model.tree_.n_leaves > 1
    # Were the GIL held while the engine works (most of the fit), this
    # thread would stall for that long.
    assert np.diff(ticks).max() < 0.5 * (ticks[-1] - ticks[0])


def test_default_threads_follow_the_cpu_affinity():
    code = ("import os, vorn; os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]}); "
            "print(vorn.default_threads())")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "1"
    assert vorn.default_threads() == len(os.sched_getaffinity(0))


def test_verbose_shows_progress_on_one_line_and_clears_it(capsys):
    X = np.asfortranarray(fixtures.normal(300_000, 8, 13))
    vorn.DivisiveTree(max_depth=8, min_decrease=0.0, threads=1, verbose=2).fit(X)
    shown = capsys.readouterr().err
    assert "\rvorn: growing, depth " in shown and " leaves, " in shown
    assert shown.endswith("\r") and "\n" not in shown
    vorn.DivisiveTree(max_depth=8, min_decrease=0.0, threads=1).fit(X)
    assert capsys.readouterr().err == ""
