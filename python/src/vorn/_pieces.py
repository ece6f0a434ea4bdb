"""The tasks a Dask worker runs for a tree grown across a cluster (vorn._dask).

Each task is a plain function of NumPy arrays: a piece of the table (a run
of the data's rows), the node each of its rows belongs to, and small
arguments. Nothing here imports scikit-learn or pandas, so that a worker
holds only NumPy and the engine.
"""
import numpy as np

from . import _engine

# -- the table and its nodes -------------------------------------------------


def float_block(block):
    """A piece as the engine's float64 values (booleans as 0 and 1)."""
    return np.asarray(block, dtype=np.float64)


def shifted_codes(block):
    """Booleans read as the codes 1 (False) and 2 (True)."""
    return np.asarray(block, dtype=np.float64) + 1.0


def standardised(block, centre, spread):
    """(x - centre) / spread, as the one-machine standardisation forms it."""
    return (block - centre) / spread


def given(value):
    """The value itself: the task that holds an argument shared by many."""
    return value


def root_nodes(block):
    return np.zeros(block.shape[0], dtype=np.int32)


def refusals(block):
    """Per column: the first row holding an infinite value, and the first
    holding a fractional value (-1 where none does), with that value; each
    column's smallest and largest finite value; whether any value is
    missing (NaN)."""
    block = np.asarray(block, dtype=np.float64)
    finite = np.isfinite(block)
    infinite = np.isinf(block)
    with np.errstate(invalid="ignore"):
        fractional = finite & (block != np.trunc(block))
    first_bad = np.where(infinite.any(axis=0), np.argmax(infinite, axis=0), -1)
    first_fraction = np.where(fractional.any(axis=0), np.argmax(fractional, axis=0), -1)
    fraction = np.array([block[i, j] if i >= 0 else np.nan for j, i in enumerate(first_fraction)])
    bad = np.array([block[i, j] if i >= 0 else np.nan for j, i in enumerate(first_bad)])
    low = np.where(finite, block, np.inf).min(axis=0, initial=np.inf)
    high = np.where(finite, block, -np.inf).max(axis=0, initial=-np.inf)
    return first_bad, bad, first_fraction, fraction, low, high, bool(np.isnan(block).any())


def goes_left(x, cutpoint, inclusive, left_codes):
    """A split's rule on its variable's values: a cut sends x < cutpoint
    (x <= cutpoint where inclusive) left, a subset its left codes."""
    if left_codes is None:
        return (x < cutpoint) | (inclusive & (x == cutpoint))
    return np.isin(x, left_codes)


def route(block, node_of, rules):
    """Each row's node after the splits in `rules`: node -> (variable,
    cutpoint, inclusive, left codes or None, left child, right child,
    placing). `placing` is None for a complete table, else (surrogates,
    blind left): a row missing the split's variable goes where the first
    surrogate that can place it sends it (its variable observed and, for a
    subset, its code among the surrogate's levels), else to the blind
    side."""
    out = node_of.copy()
    for node, (j, cutpoint, inclusive, left_codes, left, right, placing) in rules.items():
        rows = np.flatnonzero(node_of == node)
        x = block[rows, j]
        to_left = goes_left(x, cutpoint, inclusive, left_codes)
        if placing is not None:
            surrogates, blind_left = placing
            waiting = np.flatnonzero(np.isnan(x))
            for v, subset, cut, low_inclusive, low_left, lefts, rights in surrogates:
                if waiting.size == 0:
                    break
                y = block[rows[waiting], v]
                if subset:
                    sent_left = np.isin(y, lefts)
                    placed = sent_left | np.isin(y, rights)
                else:
                    placed = ~np.isnan(y)
                    sent_left = ((y < cut) | (low_inclusive & (y == cut))) == low_left
                to_left[waiting[placed]] = sent_left[placed]
                waiting = waiting[~placed]
            to_left[waiting] = blind_left
        out[rows] = np.where(to_left, left, right).astype(np.int32)
    return out


def node_counts(node_of, nodes):
    """The piece's rows in each node 0..nodes - 1."""
    return np.bincount(node_of, minlength=nodes).astype(np.int64)


def add_counts(*parts):
    return np.sum(parts, axis=0)


def surrogate_piece(block, node_of, node, rule, variables):
    """The node's values of `variables` in the piece, in the data's order
    (one column each), and the side the node's split sends each of those
    rows (1 left, 2 right, 0 where the split's variable is missing)."""
    j, cutpoint, inclusive, left_codes = rule
    rows = np.flatnonzero(node_of == node)
    x = block[rows, j]
    sides = np.where(goes_left(x, cutpoint, inclusive, left_codes), 1, 2).astype(np.uint8)
    sides[np.isnan(x)] = 0
    return np.asfortranarray(block[np.ix_(rows, variables)]), sides


def surrogates_of(kinds, categories, *pieces):
    """Each variable's surrogate candidate from the node's pieces, gathered
    in the data's order (None where it is not kept), one variable at a
    time."""
    values = np.concatenate([x for x, _ in pieces], axis=0)
    sides = np.concatenate([s for _, s in pieces])
    return [_engine.surrogate_candidate(np.ascontiguousarray(values[:, i]), sides, kind, k)
            for i, (kind, k) in enumerate(zip(kinds, categories))]


def column_piece(block, node_of, node, v):
    """The node's values of variable v in the piece, in the data's order."""
    return np.ascontiguousarray(block[node_of == node, v])


def node_rows(block, node_of, node):
    """The node's rows in the piece, in the data's order."""
    return np.asfortranarray(block[node_of == node])


def stack(*pieces):
    """Pieces of rows (or of one column) one after the other, in order."""
    if pieces[0].ndim == 1:
        return np.concatenate(pieces)
    return np.asfortranarray(np.concatenate(pieces, axis=0))


# -- summaries and cells ------------------------------------------------------


def summarise(block, node_of, slot_of, slots, samples, categories, missing=False):
    return _engine.summarise_nodes(block, node_of, slot_of, slots, samples, categories, missing)


def combine_summaries(*parts):
    """The pieces' summaries of each node added up."""
    out = []
    for same in zip(*parts):
        first = same[0]
        d = {"count": sum(s["count"] for s in same),
             "sum": np.sum([s["sum"] for s in same], axis=0),
             "largest": np.max([s["largest"] for s in same], axis=0),
             "low": np.min([s["low"] for s in same], axis=0),
             "high": np.max([s["high"] for s in same], axis=0),
             "samples": np.concatenate([s["samples"] for s in same], axis=1)}
        if "pairs" in first:
            d["pairs"] = np.sum([s["pairs"] for s in same], axis=0)
        out.append(d)
    return out


def cells(block, node_of, tasks):
    return _engine.cell_sums(block, node_of, tasks)


def combine_cells(*parts):
    out = []
    for same in zip(*parts):
        out.append({"count": np.sum([c["count"] for c in same], axis=0),
                    "z": np.sum([c["z"] for c in same], axis=0),
                    "sums": np.sum([c["sums"] for c in same], axis=0),
                    "low": np.min([c["low"] for c in same], axis=0),
                    "high": np.max([c["high"] for c in same], axis=0)})
    return out


def fetch(block, node_of, requests, i):
    """The rows of cells of one node and split variable: requests[i] is
    (node, j, centres, the cells' low and high edges)."""
    node, j, centres, low, high = requests[i]
    return _engine.fetch_rows(block, node_of, node, j, centres, low, high)


def combine_fetched(*parts):
    return (np.concatenate([x for x, _, _ in parts]), np.concatenate([y for _, y, _ in parts], axis=0),
            np.concatenate([r for _, _, r in parts]))


# -- the literal arithmetic of one node ---------------------------------------


def index_order(column):
    return _engine.index_order(column)


def cut_values(column, order, cuts):
    """For each cut L: the values at it in the index sort's order (the
    threshold's), and those in the order of the values' bits, -0 before +0
    (the cut rule's: the engine's presorted order)."""
    below = column[order[cuts - 1]]
    above = column[order[cuts]]
    lowest, highest = below.copy(), above.copy()
    for c, cut in enumerate(cuts):
        if below[c] == 0.0:
            zeros = column[order[:cut]]
            zeros = zeros[zeros == 0.0]
            lowest[c] = 0.0 if (~np.signbit(zeros)).any() else -0.0
        if above[c] == 0.0:
            zeros = column[order[cut:]]
            zeros = zeros[zeros == 0.0]
            highest[c] = -0.0 if np.signbit(zeros).any() else 0.0
    return below, above, lowest, highest


def order_and_values(column, cuts):
    """The column's index order, and the values at each cut in it."""
    order = _engine.index_order(column)
    return order, cut_values(column, order, cuts)


def first(pair):
    return pair[0]


def second(pair):
    return pair[1]


def cut_terms(column, order, cuts):
    return _engine.cut_terms(column, order, cuts)


def column_term(column):
    """The variable's term over the node in the data's order."""
    return _engine.variable_term(column)


def default_values(column):
    """The second and third values of the index sort's order of the node's
    first variable (its default threshold's): any sort gives them but for
    the signs of zeros, which only the index sort knows."""
    if column.size < 3:
        return np.nan, np.nan
    second, third = np.partition(column, 2)[1:3]
    if second == 0.0 and third == 0.0:
        order = _engine.index_order(column)
        second, third = column[order[1]], column[order[2]]
    return float(second), float(third)


# -- subtrees -------------------------------------------------------------------

def grow_subtree(rows, criterion, categories, kinds, variable_categories, weights, min_size, max_depth,
                 min_decrease, max_leaves, threads, max_surrogates, depth, root_criterion):
    """The engine's tree of one node's rows (in the data's order): the whole
    tree when depth < 0, else the subtree of the larger tree's node at that
    depth. Its arrays, without the rows' leaves (routing finds them)."""
    grown = _engine.grow_tree(rows, criterion, categories, kinds, variable_categories,
                              np.zeros(0) if weights is None else weights, min_size, max_depth, min_decrease,
                              max_leaves, threads, None, max_surrogates, depth, root_criterion)
    grown.pop("leaf_of")
    return grown


# -- after the fit --------------------------------------------------------------


def leaves_of(block, tree):
    """The leaf (node number) each row of the piece reaches."""
    from ._tree import route as route_tree

    return route_tree(tree, np.asarray(block, dtype=np.float64)).astype(np.int32)


def numbered(nodes, numbers):
    """`numbers` looked up by node: a leaf's cluster or leaf number."""
    return numbers[nodes]


def leaf_sums(block, leaf, leaves, state):
    """Each leaf's count, and per column its observed count and the sum of
    its observed values, with this piece's rows added in order (a missing
    value adds +0, which leaves every such sum as it is: the sums start at
    +0 and never become -0)."""
    if state is None:
        count, observed, sums = (np.zeros(leaves, np.int64), np.zeros((leaves, block.shape[1]), np.int64),
                                 np.zeros((leaves, block.shape[1]), order="F"))
    else:
        count, observed, sums = state[0].copy(), state[1].copy(), np.array(state[2], order="F")
    present = ~np.isnan(block)
    for j in range(block.shape[1]):
        observed[:, j] += np.bincount(leaf[present[:, j]], minlength=leaves)
    _engine.add_leaf_sums(np.where(present, block, 0.0), leaf, count, sums)
    return count, observed, sums


def leaf_squares(block, leaf, means, state):
    """Each leaf's sums of squared deviations from its means, this piece's
    rows added in order; a missing value counts as its leaf's mean (a
    deviation of +0, which leaves the sum as it is)."""
    m2 = np.zeros(means.shape, order="F") if state is None else np.array(state, order="F")
    filled = np.where(np.isnan(block), means[leaf], block)
    _engine.add_leaf_squares(filled, leaf, means, m2)
    return m2


def level_counts(block, leaf, leaves, codes_per_column):
    """Per categorical column (None for a continuous one), each leaf's count
    of every code, missing codes not counted; each leaf's rows."""
    out = []
    for j, m in enumerate(codes_per_column):
        if m is None:
            out.append(None)
            continue
        present = ~np.isnan(block[:, j])
        cell = leaf[present].astype(np.int64) * m + (block[present, j].astype(np.int64) - 1)
        out.append(np.bincount(cell, minlength=leaves * m).reshape(leaves, m).astype(np.int64))
    return np.bincount(leaf, minlength=leaves).astype(np.int64), out


def add_level_counts(*parts):
    return (np.sum([c for c, _ in parts], axis=0),
            [None if same[0] is None else np.sum(same, axis=0) for same in zip(*[tables for _, tables in parts])])


def literal_column(column, order, cuts, with_term, with_default):
    """For one variable of a node: each cut's children's terms in the split
    variable's index order, the variable's term in the data's order, and
    (for the first variable) the default threshold's values."""
    left = right = np.zeros(0)
    if order is not None and cuts.size:
        left, right = _engine.cut_terms(column, order, cuts)
    term = _engine.variable_term(column) if with_term else None
    default = default_values(column) if with_default else None
    return left, right, term, default


def column_of(block, j):
    return np.ascontiguousarray(block[:, j])


def centre_and_spread(column):
    """One column's centre and spread, by the one-machine standardisation."""
    _, centre, spread = _engine.standardise(np.asfortranarray(column.reshape(-1, 1)))
    return float(centre[0]), float(spread[0])


def leaf_numbers(block, numbering):
    """Each row's leaf, numbered 0.. from left to right: numbering is (the
    tree, each node's leaf number)."""
    tree, leaf_number = numbering
    return leaf_number[leaves_of(block, tree)].astype(np.int32)


def leaf_means(state):
    """Each leaf's count, observed counts and means over the observed values
    (0 where none is observed), as the one-machine summary divides them."""
    count, observed, sums = state
    with np.errstate(invalid="ignore", divide="ignore"):
        means = np.where(observed > 0, sums / np.maximum(observed, 1), 0.0)
    return count, observed, np.asfortranarray(means)
