"""The tree drawn as a dendrogram with matplotlib: each split at its height
(the total criterion of the partition it splits), leaves at 0. Rules are
placed highest split first; one that would overlap a label already placed
is shortened to its node number in brackets, or left out if even that
overlaps; leaf labels turn upright when they are wider than a leaf's room."""
import numpy as np

from ._partitions import cluster_nodes, cluster_of_nodes, node_heights
from ._reports import condition, criterion_label, plural


def node_positions(tree):
    """Leaves at 0, 1, ... from left to right, each inner node midway between
    its children."""
    x = np.zeros(tree.node_count)
    leaves = np.flatnonzero(tree.is_leaf)
    x[leaves] = np.arange(leaves.size)
    for node in range(tree.node_count - 1, -1, -1):
        if tree.children_left[node] >= 0:
            x[node] = (x[tree.children_left[node]] + x[tree.children_right[node]]) / 2
    return x


def node_colours(tree, k, order, colours):
    import matplotlib.pyplot as plt

    if k is None:
        return ["black"] * tree.node_count, None
    palette = colours or [plt.get_cmap("tab10" if k <= 10 else "tab20")(i % 20) for i in range(k)]
    clusters = cluster_nodes(tree, k, order)
    of = cluster_of_nodes(tree, clusters)
    return ["black" if c < 0 else palette[c % len(palette)] for c in of], of


def overlaps(box, placed):
    return any(box.overlaps(other) for other in placed)


def plot_tree(model, k, ax, digits=3, fontsize=8, leaf_labels=True, colours=None, title=None):
    import matplotlib.pyplot as plt

    tree = model.tree_
    if ax is None:
        _, ax = plt.subplots(figsize=(7, 5))
    h = node_heights(tree, model._order, model._heights)
    x = node_positions(tree)
    colour, cluster_of = node_colours(tree, k, model._order, colours)
    for node in np.flatnonzero(~tree.is_leaf):
        for child in (tree.children_left[node], tree.children_right[node]):
            ax.plot([x[child], x[child], x[node]], [h[child], h[node], h[node]],
                    color=colour[child], linewidth=1.2, solid_capstyle="butt")
    leaves = np.flatnonzero(tree.is_leaf)
    ax.scatter(x[leaves], h[leaves], s=12, color=[colour[i] for i in leaves], zorder=3)
    top = h.max() if h.max() > 0 else 1.0
    ax.set_xlim(-0.6, leaves.size - 0.4)
    ax.set_ylim(0, top * 1.12)
    ax.set_xticks([])
    for side in ("top", "right", "bottom"):
        ax.spines[side].set_visible(False)
    ax.set_ylabel(f"total {criterion_label(model)}", fontsize=fontsize + 1)
    if title is None:
        title = (f"vorn tree: {tree.n_node_samples[0]} observations, {plural(tree.n_leaves, 'leaf', 'leaves')}"
                 + ("" if k is None else f", {plural(k, 'cluster', 'clusters')}"))
    ax.set_title(title, fontsize=fontsize + 2, pad=16)

    figure = ax.figure
    renderer = figure.canvas.get_renderer()
    placed = []
    if leaf_labels:
        number = cluster_of if k is not None else np.cumsum(tree.is_leaf) - 1
        labels = [f"{number[i]}\nn={tree.n_node_samples[i]}" for i in leaves]
        texts = [ax.text(x[i], 0, label, ha="center", va="top", fontsize=fontsize,
                         color=colour[i], transform=ax.transData, clip_on=False)
                 for i, label in zip(leaves, labels)]
        boxes = [t.get_window_extent(renderer) for t in texts]
        room = (ax.transData.transform((1, 0))[0] - ax.transData.transform((0, 0))[0])
        if max(b.width for b in boxes) > 0.95 * room:
            for t, i in zip(texts, leaves):
                t.set_text(f"{number[i]}: n={tree.n_node_samples[i]}")
                t.set_rotation(90)
        placed.extend(t.get_window_extent(renderer) for t in texts)
    shortened = dropped = 0
    for node in model._order:
        rule = condition(model, node, "left", digits)
        for i, text in enumerate((rule, f"[{node}]")):
            label = ax.text(x[node], h[node], text, ha="center", va="bottom", fontsize=fontsize,
                            bbox=dict(boxstyle="square,pad=0.1", facecolor="white", edgecolor="none"))
            box = label.get_window_extent(renderer)
            if not overlaps(box, placed) and ax.bbox.contains(box.x0, box.y1) and \
                    ax.bbox.contains(box.x1, box.y1):
                placed.append(box)
                shortened += i
                break
            label.remove()
        else:
            dropped += 1
    note = "each split is labelled with the rule of its left branch"
    if shortened:
        note += "; [n]: node n's rule (export_text())"
    if dropped:
        note += f"; {dropped} rule{'s' if dropped > 1 else ''} left out for room"
    ax.text(0.5, 1.0, note, transform=ax.transAxes, ha="center", va="bottom", fontsize=fontsize - 1)
    return ax
