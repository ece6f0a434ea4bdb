"""The reports: rules that select exactly their cluster's rows, profiles that
describe the clusters, the tree as text and as a figure."""
import re

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest
from sklearn.datasets import load_iris

import fixtures
import vorn

CONDITION = re.compile(
    r"^(?:(?P<low>\S+) (?P<low_op><=?) )?(?P<name>[A-Za-z_]\w*)(?: (?P<op>[<>]=?) (?P<value>\S+))?$")


def selected(rule, X):
    """The rows of X that satisfy a rule as rules() writes it."""
    keep = np.ones(len(X), dtype=bool)
    if rule == "root":
        return keep
    for part in rule.split(" & "):
        levels = re.match(r"^(\w+) in \{(.*)\}$", part)
        if levels:
            keep &= X[levels.group(1)].astype(str).isin(levels.group(2).split(", ")).to_numpy()
            continue
        m = CONDITION.match(part)
        assert m, part
        v = X[m.group("name")].to_numpy()
        if m.group("low"):
            low = float(m.group("low"))
            keep &= v > low if m.group("low_op") == "<" else v >= low
        if m.group("op"):
            value = float(m.group("value"))
            keep &= {"<": v < value, "<=": v <= value, ">": v > value, ">=": v >= value}[m.group("op")]
    return keep


@pytest.mark.parametrize("make, settings", [
    (lambda: pd.DataFrame(fixtures.blobs(800, 3, 6, 1)[0], columns=["a", "b", "c"]),
     dict(max_depth=6, min_decrease=0.0)),
    (lambda: pd.DataFrame(fixtures.tied(600, 3, 2), columns=["a", "b", "c"]),
     dict(max_depth=6, min_size=2, min_decrease=0.0)),
    (lambda: fixtures.categorical_frame(900, 3), dict(max_depth=6, min_decrease=0.0)),
], ids=["blobs", "tied", "categories"])
def test_each_rule_selects_exactly_its_cluster(make, settings):
    X = make()
    model = vorn.DivisiveTree(**settings).fit(X)
    for k in range(1, model.n_leaves_ + 1):
        table = model.rules(k, digits=17)
        labels = model.cut(k)
        assert list(table["cluster"]) == list(range(k))
        for cluster, rule, n in zip(table["cluster"], table["rule"], table["n"]):
            np.testing.assert_array_equal(selected(rule, X), labels == cluster, err_msg=rule)
            assert n == np.count_nonzero(labels == cluster)


def test_rules_are_in_original_units_under_scale():
    X = pd.DataFrame({"a": np.repeat([0.0, 10.0, 20.0], 20) + np.tile(np.arange(20) * 0.01, 3)})
    model = vorn.DivisiveTree(scale=True, max_depth=2).fit(X)
    rules = model.rules(3, digits=4)["rule"].tolist()
    assert rules == ["a < 5.095", "5.095 <= a < 15.09", "a >= 15.09"]


def test_profiles_describe_the_clusters():
    X = pd.DataFrame(load_iris().data, columns=["sl", "sw", "pl", "pw"]) * [1, 1, 10, 1]
    model = vorn.DivisiveTree(scale=True, max_depth=4).fit(X)
    for k in (1, 3, model.n_leaves_):
        profiles = model.cluster_profiles(k)
        groups = X.groupby(model.cut(k))
        np.testing.assert_array_equal(profiles.size.to_numpy(), groups.size().to_numpy())
        np.testing.assert_allclose(profiles.means.to_numpy(), groups.mean().to_numpy(), rtol=1e-13)
        np.testing.assert_allclose(profiles.sds.to_numpy(), groups.std().to_numpy(), rtol=1e-10)
        long = profiles.to_frame()
        assert len(long) == 2 * k * X.shape[1]
    assert "mean (standard deviation)" in repr(model.cluster_profiles(3))


def test_categorical_profiles_give_level_shares():
    X = fixtures.categorical_frame(600, 4)
    model = vorn.DivisiveTree(max_depth=4).fit(X)
    k = min(4, model.n_leaves_)
    profiles = model.cluster_profiles(k)
    labels = model.cut(k)
    for name in X.columns:
        expected = pd.crosstab(labels, X[name].astype(str), normalize="index")
        shares = profiles.shares[name]
        shares.columns = shares.columns.astype(str)
        np.testing.assert_array_equal(shares[expected.columns].to_numpy(), expected.to_numpy())
        assert (profiles.modal[name].astype(str).to_numpy() == expected.idxmax(axis=1).to_numpy()).all()
    assert "level shares of colour" in repr(profiles)


def test_export_text_shows_every_node_down_to_the_clusters():
    model = vorn.DivisiveTree(max_depth=3).fit(pd.DataFrame(load_iris().data, columns=["sl", "sw", "pl", "pw"]))
    full = model.export_text()
    assert full.count("-> cluster") == model.n_leaves_
    assert len(full.splitlines()) == 3 + model.tree_.node_count - 1
    three = model.export_text(k=3)
    assert [int(c) for c in re.findall(r"-> cluster (\d+)", three)] == [0, 1, 2]
    assert re.search(r"^\|--- pl < [0-9.]+  n=\d+  criterion=", three, re.M)


def test_partition_table_reads_like_r():
    model = vorn.DivisiveTree(max_depth=3).fit(load_iris().data)
    table = model.partition_table()
    assert list(table.columns) == ["k", "criterion", "explained", "decrease", "node", "variable"]
    assert table["node"].isna()[0] and table["variable"][0] is None
    assert table["variable"][1] == "x2"


@pytest.mark.parametrize("k, size", [(None, (7, 5)), (3, (7, 5)), (None, (10, 6.5))])
def test_plot_draws_the_tree(k, size):
    X = fixtures.blobs(1200, 3, 12, 6)[0]
    model = vorn.DivisiveTree(max_depth=5, min_decrease=0.001).fit(X)
    figure, ax = plt.subplots(figsize=size, dpi=110)
    assert model.plot(k=k, ax=ax) is ax
    texts = [t.get_text() for t in ax.texts]
    assert sum(t.startswith(("x0", "x1", "x2", "[")) for t in texts) >= 1
    # Leaf labels name each leaf (or each cluster with k) and its size.
    labels = [t for t in texts if "n=" in t]
    assert len(labels) == model.n_leaves_
    figure.canvas.draw()
    inside = figure.bbox
    for t in ax.texts:
        box = t.get_window_extent()
        if t.get_text().startswith(("x", "[")):
            assert inside.x0 <= box.x0 and box.x1 <= inside.x1, t.get_text()
    plt.close(figure)
