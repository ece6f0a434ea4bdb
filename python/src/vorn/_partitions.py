"""The nested partitions of a tree: one meaning of k.

The cut into k clusters starts from the root as the one cluster and k - 1
times splits the current cluster whose split lowers the total criterion
most, the first made among equals (a split's children are made after every
cluster already there, the left one first). This is the order in which the
engine grows a tree under ``max_leaves``, so the cut of a tree into k
clusters is the partition of the tree grown with ``max_leaves=k``; and the
cut into k + 1 clusters refines the cut into k. Clusters are numbered
0..k-1 from left to right.

A split lowers the total criterion by n (g - c), n the node's size, g its
node criterion and c its split criterion (both divided by n), evaluated as
the engine evaluates it.
"""
import heapq
import math

import numpy as np


def decreases(tree):
    """What each inner node's split removes from the total criterion (NaN at
    leaves)."""
    return tree.n_node_samples.astype(np.float64) * (tree.node_criterion - tree.split_criterion)


def split_order(tree):
    """Inner nodes in the order the cuts split them."""
    gain = decreases(tree)
    left, right = tree.children_left, tree.children_right
    made = 0
    heap = []

    def enter(node):
        nonlocal made
        if left[node] >= 0:
            heapq.heappush(heap, (-gain[node], made, node))
        made += 1

    enter(0)
    order = []
    while heap:
        _, _, node = heapq.heappop(heap)
        order.append(node)
        enter(left[node])
        enter(right[node])
    return np.asarray(order, dtype=np.intp)


def subtree_ends(tree):
    """The last node of each node's subtree (preorder: a subtree is the run
    of nodes from its root to its end)."""
    end = np.arange(tree.node_count, dtype=np.intp)
    for node in range(tree.node_count - 1, -1, -1):
        if tree.children_right[node] >= 0:
            end[node] = end[tree.children_right[node]]
    return end


def cluster_nodes(tree, k, order):
    """The nodes of the cut into k clusters, from left to right."""
    clusters = {0}
    for node in order[:k - 1]:
        clusters.remove(node)
        clusters.update((tree.children_left[node], tree.children_right[node]))
    return np.array(sorted(clusters), dtype=np.intp)


def cluster_of_nodes(tree, clusters):
    """The cluster (0..k-1) of every node at or below a cluster's node; -1
    above. Disjoint subtrees follow each other in preorder, so a node lies in
    the cluster of the last cluster node numbered at or before it, if in
    that node's subtree."""
    ids = np.arange(tree.node_count)
    at = np.searchsorted(clusters, ids, side="right") - 1
    inside = (at >= 0) & (ids <= subtree_ends(tree)[clusters[np.maximum(at, 0)]])
    return np.where(inside, at, -1)


def partition_totals(tree, order):
    """The total criterion (divisor 1) of the cut into k clusters for
    k = 1..leaves, added up in the tree's own order, as the R package adds
    it: a cluster counts its criterion, a node split above the clusters the
    total of its left child plus that of its right. A split changes only
    the totals of its node and its ancestors."""
    total = tree.criterion.astype(np.float64).copy()
    left, right, parent = tree.children_left, tree.children_right, tree.parent
    totals = [total[0]]
    for node in order:
        while node >= 0:
            total[node] = total[left[node]] + total[right[node]]
            node = parent[node]
        totals.append(total[0])
    return np.asarray(totals, dtype=np.float64)


def split_heights(totals):
    """A height for each split, in the order of the splits: the total
    criterion of the partition it splits, held strictly below the height of
    the split before it (rounding could make two totals equal), so that a
    dendrogram cut at any height, or into any k clusters, gives the cut."""
    heights = np.array(totals[:-1], dtype=np.float64)
    for j in range(1, heights.size):
        if not heights[j] < heights[j - 1]:
            heights[j] = math.nextafter(heights[j - 1], 0.0)
    return heights


def node_heights(tree, order, heights):
    """Each node's height for drawing: an inner node at its split's height,
    a leaf at 0."""
    h = np.zeros(tree.node_count)
    h[order] = heights
    return h


def clusters_at_height(heights, at):
    """The number of clusters of the cut at height `at`: one more than the
    splits that stand above it."""
    return 1 + int(np.count_nonzero(heights > at))


def linkage(tree, order, heights, leaf_of=None):
    """A SciPy linkage matrix of the tree. With `leaf_of` (each observation's
    leaf) its objects are the observations: those of one leaf merge at
    height 0, in their order in the data, then each split merges its
    children at its height, the last split first. Without, its objects are
    the leaves, numbered 0.. from left to right."""
    leaves = np.flatnonzero(tree.is_leaf)
    rows = []
    top = np.full(tree.node_count, -1, dtype=np.int64)
    size = np.zeros(tree.node_count, dtype=np.int64)
    if leaf_of is None:
        n = leaves.size
        top[leaves] = np.arange(n)
        size[leaves] = 1
        merged = np.zeros((0, 4))
    else:
        n = leaf_of.size
        merged, top[leaves], size[leaves] = leaf_merges(leaf_of, leaves, n)
    next_cluster = n + merged.shape[0]
    for j in range(order.size - 1, -1, -1):
        node = order[j]
        a, b = tree.children_left[node], tree.children_right[node]
        size[node] = size[a] + size[b]
        rows.append((top[a], top[b], heights[j], size[node]))
        top[node] = next_cluster
        next_cluster += 1
    return np.vstack([merged, np.asarray(rows, dtype=np.float64).reshape(-1, 4)])


def leaf_merges(leaf_of, leaves, n):
    """Chains of merges at height 0 joining each leaf's observations in their
    order in the data; returns the rows, and each leaf's top cluster and size."""
    by_leaf = np.argsort(leaf_of, kind="stable")
    counts = np.bincount(leaf_of, minlength=leaves.max() + 1)[leaves]
    starts = np.concatenate([[0], np.cumsum(counts)[:-1]])
    # Every observation but a leaf's first joins the chain of those before it.
    first = np.zeros(n, dtype=bool)
    first[starts] = True
    joining = np.flatnonzero(~first)
    rank = np.arange(joining.size)
    position_in_leaf = joining - np.repeat(starts, counts - 1)
    head = by_leaf[np.repeat(starts, counts - 1)]
    rows = np.empty((joining.size, 4))
    rows[:, 0] = np.where(position_in_leaf == 1, head, n + rank - 1)
    rows[:, 1] = by_leaf[joining]
    rows[:, 2] = 0.0
    rows[:, 3] = position_in_leaf + 1
    last_row = np.cumsum(counts - 1) - 1
    top = np.where(counts > 1, n + last_row, by_leaf[starts])
    return rows, top, counts
