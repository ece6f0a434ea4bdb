"""One meaning of k: the cut into k clusters is the best-first partition,
equal to the tree grown with max_leaves=k, nested in k, and what SciPy's
fcluster/cut_tree give from to_linkage()."""
import numpy as np
import pandas as pd
import pytest
from scipy.cluster import hierarchy
from sklearn.datasets import load_iris, load_wine

import fixtures
import vorn


def reference_cuts(tree):
    """The straightforward best-first order: scan the current clusters in the
    order they were made, take the first whose split removes the most."""
    made = [0]
    order = []
    while True:
        best = None
        for node in made:
            if tree.children_left[node] < 0:
                continue
            gain = float(tree.n_node_samples[node]) * (tree.node_criterion[node] - tree.split_criterion[node])
            if best is None or gain > best[0]:
                best = (gain, node)
        if best is None:
            return order
        node = best[1]
        order.append(node)
        made.remove(node)
        made += [tree.children_left[node], tree.children_right[node]]


def same_partition(a, b):
    """Equal up to the clusters' numbers."""
    pairs = set(zip(a.tolist(), b.tolist()))
    return len(pairs) == len(set(a.tolist())) == len(set(b.tolist()))


CASES = {
    "iris": (lambda: load_iris().data, dict(max_depth=5, min_decrease=0.0)),
    "wine, scaled": (lambda: load_wine().data, dict(scale=True, max_depth=5, min_decrease=0.0)),
    "tied values": (lambda: fixtures.tied(400, 4, 3), dict(max_depth=6, min_decrease=0.0, min_size=2)),
    "blobs": (lambda: fixtures.blobs(600, 3, 6, 4)[0], dict(max_depth=6, min_decrease=0.0)),
    "categories": (lambda: fixtures.categorical_frame(500, 5), dict(max_depth=5, min_decrease=0.0)),
}


@pytest.fixture(params=list(CASES), scope="module")
def grown(request):
    make, settings = CASES[request.param]
    X = make()
    return X, settings, vorn.DivisiveTree(**settings).fit(X)


def test_split_order_is_the_straightforward_best_first_order(grown):
    _, _, model = grown
    np.testing.assert_array_equal(model._order, reference_cuts(model.tree_))


def test_cut_into_k_is_the_tree_grown_to_k_leaves(grown):
    X, settings, model = grown
    for k in range(1, model.n_leaves_ + 1):
        small = vorn.DivisiveTree(**settings, max_leaves=k).fit(X)
        assert small.n_leaves_ == k
        np.testing.assert_array_equal(model.cut(k), small.labels_)


def test_cuts_are_nested_and_numbered_from_left_to_right(grown):
    _, _, model = grown
    labels = model.cut(list(range(1, model.n_leaves_ + 1)))
    for k in range(1, labels.shape[1]):
        coarse, fine = labels[:, k - 1], labels[:, k]
        # Every finer cluster lies inside one coarser cluster.
        assert all(np.unique(coarse[fine == c]).size == 1 for c in np.unique(fine))
        # Left to right: a cluster's rows lie at or right of the one before.
        assert np.array_equal(np.unique(fine), np.arange(k + 1))
    np.testing.assert_array_equal(labels[:, -1], np.cumsum(model.tree_.is_leaf)[model._leaf_of] - 1)


def tree_total(tree, clusters, node=0):
    """The total criterion of the clusters below `node`, summed as the tree
    holds them: a cluster's criterion, or its children's totals added."""
    if node in clusters:
        return float(tree.criterion[node])
    return tree_total(tree, clusters, tree.children_left[node]) + \
        tree_total(tree, clusters, tree.children_right[node])


def test_partition_table_totals_are_the_clusters_summed_in_tree_order(grown):
    _, _, model = grown
    table = model.partition_table()
    tree = model.tree_
    for k in table["k"]:
        frontier = {0}
        for node in model._order[:k - 1]:
            frontier.discard(node)
            frontier |= {tree.children_left[node], tree.children_right[node]}
        total = tree_total(tree, frontier)
        assert table["criterion"][k - 1] == total
        assert abs(total - sum(tree.criterion[c] for c in frontier)) <= 1e-12 * total
        assert len(frontier) == np.unique(model.cut(k)).size == k
    assert table["explained"][0] == 0.0


def test_linkage_gives_the_cuts_in_scipy(grown):
    _, _, model = grown
    Z = model.to_linkage()
    assert hierarchy.is_valid_linkage(Z) and hierarchy.is_monotonic(Z)
    n = model.labels_.size
    assert Z.shape == (n - 1, 4) and Z[-1, 3] == n
    for k in range(1, model.n_leaves_ + 1):
        cut = model.cut(k)
        assert same_partition(hierarchy.fcluster(Z, k, "maxclust"), cut)
        assert same_partition(hierarchy.cut_tree(Z, n_clusters=k).ravel(), cut)
    leaves = model.to_linkage(observations=False)
    assert leaves.shape == (model.n_leaves_ - 1, 4)
    leaf_of_cluster = np.cumsum(model.tree_.is_leaf)[model._leaf_of] - 1
    # (fcluster's "maxclust" does not reach the largest k on any linkage
    # without ties at height 0, SciPy's own among them; cut_tree does.)
    for k in range(1, model.n_leaves_ + 1):
        by_leaf = hierarchy.cut_tree(leaves, n_clusters=k).ravel()[leaf_of_cluster]
        assert same_partition(by_leaf, model.cut(k))


def test_cut_at_a_height_matches_the_dendrogram(grown):
    _, _, model = grown
    Z = model.to_linkage(observations=False)
    for h in np.unique(Z[:, 2]):
        for at in (h, np.nextafter(h, 0)):
            labels = model.cut(height=at)
            assert same_partition(hierarchy.fcluster(Z, at, "distance")[
                np.cumsum(model.tree_.is_leaf)[model._leaf_of] - 1], labels)


def test_ties_go_to_the_cluster_made_first():
    # Two identical halves far apart: every split of the right half ties with
    # the same split of the left half, which is made first.
    half = np.array([[0.0], [1.0], [4.0], [5.0]] * 3)
    X = np.vstack([half, half + 100.0])
    model = vorn.DivisiveTree(min_size=2, max_depth=3, min_decrease=0.0).fit(X)
    tree = model.tree_
    first, second = model._order[1], model._order[2]
    assert tree.depth[first] == tree.depth[second] == 1
    assert first == tree.children_left[0] and second == tree.children_right[0]
    decrease = model.partition_table()["decrease"]
    assert decrease[2] == decrease[3]
    # The four grandchildren's splits tie too: the left half's two come first.
    np.testing.assert_array_equal(model._order[3:], [2, 5, 9, 12])


def test_k_out_of_range_says_how_to_grow_more():
    model = vorn.DivisiveTree(max_depth=2).fit(load_iris().data)
    with pytest.raises(ValueError, match=r"1\.\.4 .*max_depth"):
        model.cut(5)
    with pytest.raises(ValueError, match="n_clusters=9, but the tree has 4 leaves"):
        vorn.DivisiveTree(max_depth=2, n_clusters=9).fit(load_iris().data)
    with pytest.raises(TypeError, match="whole number"):
        model.cut(2.5)
    with pytest.raises(ValueError, match="k .* or height"):
        model.cut()
