"""A tree's top levels grown across a Dask cluster, every node that fits one
worker handed to the engine on that worker: the engine's tree, bit for bit.

Why the bits are the engine's (the proof's main steps; docs/dask.md has it
in full):

1. A node's findings are a function of its own rows in the data's order and
   of the tree's root criterion (the engine searches a node as the
   straightforward search over those rows, with the smallest child
   min_size). The pieces of the table are runs of the data's rows, so a
   node's rows, piece after piece, are its rows in the data's order, for
   every chunking and every number of workers.
2. A node that fits one worker is gathered there, in that order, and grown
   by the engine as the subtree of the larger tree's node at its depth
   (vorn_tree_control's subtree fields): the engine's own subtree.
3. A larger node is searched here. Its criterion is the engine's arithmetic
   over each variable's column gathered on one worker in the data's order
   (a column fits one worker where the node does not). Its search is a
   filter and a verification:
   - every admissible cut of every variable gets an interval that holds its
     literal criterion, from sums over the node's rows binned by the split
     variable's values (added up piece by piece, in any order: the engine's
     bound holds for any order of additions, vorn/pieces.h); cuts inside a
     run of rows whose sums are known only as a whole get a lower end that
     holds for every cut inside, and such a run is refined or fetched whole
     until every cut whose interval may reach the best is known on its own;
   - U, the lowest upper end (and the node criterion), is at least the
     smallest literal criterion M*; every cut attaining M* has a lower end at
     most U and is scored literally: its children summed in the index sort's
     order of the split variable over the node's whole column (the engine's
     order, ties included), with the engine's two passes, one gathered column
     at a time; a cut left out has a lower end above U, so a criterion above
     M*;
   - the first strict minimum in (variable, cut) order from the node
     criterion, over the scored cuts, is therefore the straightforward
     search's choice, with its bits. A categorical node's criteria depend on
     counts alone, so it is searched from its pair counts by the engine's own
     code (vorn_counted_node); with missing values each variable's counts
     carry a missing cell, and each candidate of j is scored over the rows
     observed on j, each term over the rows observed on its variable, all
     sums of those counts.
4. The engine's rules decide which nodes are searched and split
   (vorn_tree_may_search, vorn_tree_splittable), the split's rule routes the
   rows, and every node, large or handed off, is numbered in preorder as the
   engine numbers them. Under max_leaves every splittable node is split and
   the subtrees are grown best first to max_leaves leaves: the tree grown
   best first to k leaves is the one that takes, from that larger tree, the
   splits in best-first order (largest decrease, the first made among
   equals) until it has k leaves, and a subtree's share of those splits is
   its own best-first order's first ones.
5. A split found here takes its surrogates from the engine's surrogate
   search run one variable at a time: a variable's candidate is a function
   of its values over the node and the split's side of each row alone
   (integer agreement counts, the first best position), so the node of
   those two columns gathered on one worker gives the whole node's
   candidate; the kept candidates are ranked by the engine's rule. A row
   missing the split's variable goes by the first surrogate that can place
   it, else to the blind side, as the engine routes it; the children's
   sizes are then counted.
6. A mixed table (or one given variable weights) and a continuous table
   with missing values are grown here only when the whole table fits one
   worker: the
   engine grows the whole tree there (step 1), its default weights from the
   whole table; a larger one is refused before the growth starts.
"""
import math

import numpy as np

from . import _engine, _pieces
from ._calls import ClusterError

# Rows of the largest node handed whole to one worker (None: as the workers'
# memory allows).
NODE_ROWS = "vorn.node-rows"

# The filter's first cells per variable; cells that may hold the best cut
# are cut into this many parts by value, or fetched whole when small.
FIRST_CELLS = 512
PARTS = 128
FETCHED_CELL = 4096
FETCHED_PER_ROUND = 1 << 20
ROUNDS = 24
# The share of a worker's memory limit the fit's tasks and the data it
# holds may fill, and the bytes per row of a node that scoring one
# variable's cuts holds on one worker: the column gathered from its pieces
# (twice, while gathered) and the split variable's index order.
ROOM = 0.9
COLUMN_BYTES = 20.0
# The bytes per row of a node that finding its split's surrogates holds on
# one worker: the engine's search over one variable and the split's sides
# (the two as columns of a node, an ascending order, its values and the
# sort's scratch: 36 measured), that variable's column taken out (8) and the
# sides gathered (2, twice while gathered); and per variable gathered at
# once, its column (16, twice while gathered).
SURROGATE_BYTES = 46.0
GATHERED_BYTES = 16.0
# The most variables whose surrogates one task finds.
SURROGATES_AT_ONCE = 32
# Candidates scored literally together, and sampled values per node.
BATCH = 32
SAMPLES = 16 * FIRST_CELLS


class Node:
    __slots__ = ("id", "depth", "size", "parent", "left", "right", "findings", "subtree")

    def __init__(self, id, depth, size, parent):
        self.id, self.depth, self.size, self.parent = id, depth, size, parent
        self.left = self.right = -1
        self.findings = None
        self.subtree = None


def no_search(criterion, node_criterion):
    return {"criterion": criterion, "node_criterion": node_criterion, "searched": False, "variable": -1,
            "threshold": math.nan, "split_criterion": math.nan, "left_size": 0, "cutpoint": math.nan,
            "inclusive": False, "left_levels": []}


SURROGATE_FIELDS = ("variable", "subset", "threshold", "cutpoint", "inclusive", "low_left", "agreeing", "observed",
                    "primary_left")


def surrogate_record(candidate):
    """A surrogate as the tree's arrays hold it: its fields and, for a
    subset, the levels it places (codes 1..) and whether each goes left."""
    sides = np.asarray(candidate["sides"])
    listed = np.flatnonzero(sides != 0) if candidate["subset"] else np.zeros(0, np.int64)
    out = {name: candidate[name] for name in SURROGATE_FIELDS}
    out["levels"], out["level_left"] = (listed + 1).tolist(), (sides[listed] == 1).tolist()
    return out


class TreeGrowth:
    """settings: criterion (the engine's), categories, kinds (int32, maybe
    empty), variable_categories (int32, maybe empty), weights (None: the
    engine's default weights), min_size, max_depth, min_decrease,
    max_leaves, max_surrogates, missing (whether a value of the table is
    missing), node_rows."""

    def __init__(self, calls, blocks, lengths, p, settings, progress=None):
        self.calls, self.blocks, self.p = calls, blocks, p
        self.lengths = np.asarray(lengths, dtype=np.int64)
        self.n = int(self.lengths.sum())
        self.s = settings
        self.categorical = settings["criterion"] == _engine.CRITERION_CATEGORICAL
        self.mixed = settings["criterion"] == _engine.CRITERION_MIXED
        self.nodes = []
        self.root_criterion = 0.0
        self.progress = progress
        self.workers = self._workers()
        self.next_worker = 0
        # Per large node searched here: its size, the filter's rounds, its
        # candidates and the cuts scored literally (for benchmarks).
        self.stats = []

    # -- the cluster's workers and what fits one -------------------------------

    def _workers(self):
        info = self.calls.client.scheduler_info().get("workers", {})
        if not info:
            raise ClusterError("the Dask cluster has no workers: start some (for example "
                               "distributed.LocalCluster(n_workers=4)) before the fit")
        workers = []
        for address, w in sorted(info.items()):
            limit = float(w.get("memory_limit") or 0) or 16e9
            threads = max(1, int(w.get("nthreads", 1)))
            used = float(w.get("metrics", {}).get("memory", 0.0))
            # What a task may hold: the worker's memory below Dask's margin
            # (its nanny restarts it at 95 %), less what it holds now (its
            # share of the data among it), shared by its threads.
            room = max(0.0, ROOM * limit - used) / threads
            workers.append((address, room))
        return workers

    def task_room(self):
        """The room of the roomiest worker's tasks."""
        return max(room for _, room in self.workers)

    def fits(self, size):
        if size * self.p > 2**31 - 1:
            return False
        rows = self.s["node_rows"]
        if rows is not None:
            return size <= rows
        return self.subtree_bytes(size) <= self.task_room()

    def subtree_bytes(self, size):
        """A subtree's rows, gathered from their pieces, and the engine's scratch
        with its surrogates (under the mixed criterion with every categorical
        variable's table as large as the largest)."""
        categories = self.s["categories"]
        if self.mixed:
            categories = max(1, int(np.max(self.s["variable_categories"], initial=1)))
        return 16.0 * size * self.p + _engine.tree_bytes(size, self.p, self.s["criterion"], categories,
                                                         self.s["kinds"], 1, self.s["max_surrogates"])

    def worker(self, need=0.0):
        """A worker whose tasks have room for `need` bytes, the roomiest
        first, in turn."""
        fitting = [address for address, room in self.workers if room >= need] or \
            [max(self.workers, key=lambda w: w[1])[0]]
        address = fitting[self.next_worker % len(fitting)]
        self.next_worker += 1
        return address

    # -- growth ------------------------------------------------------------------

    def grow(self):
        root = Node(0, 0, self.n, -1)
        self.nodes.append(root)
        if not self.fits(root.size):
            self.refuse_large(root)
        node_of = self.calls.each(_pieces.root_nodes, self.blocks)
        level = [root]
        while level:
            large = []
            for node in level:
                if self.fits(node.size):
                    self.hand_off(node, node_of)
                else:
                    large.append(node)
            if not large:
                break
            self.report(f"depth {level[0].depth}: searching {len(large)} node(s) across the cluster")
            self.workers = self._workers()
            self.search_level(large, node_of)
            if large[0].id == 0:
                self.root_criterion = large[0].findings["criterion"]
            split = [node for node in large if self.splittable(node)]
            self.place_rest(split, node_of)
            rules, level = {}, []
            for node in split:
                f = node.findings
                left = Node(len(self.nodes), node.depth + 1, f["left_size"], node.id)
                right = Node(len(self.nodes) + 1, node.depth + 1, node.size - f["left_size"], node.id)
                self.nodes += [left, right]
                node.left, node.right = left.id, right.id
                level += [left, right]
                j, cutpoint, inclusive, codes = self.rule(f)
                rules[node.id] = (j, cutpoint, inclusive, codes, left.id, right.id, self.placing(f))
            if rules:
                node_of = self.calls.each(_pieces.route, self.blocks, node_of, shared=(self.calls.share(rules),))
            if rules and self.s["missing"]:
                # The rows missing a split's variable went by its surrogates or
                # to its blind side: the children's sizes are counted.
                counts = self.calls.each(_pieces.node_counts, node_of, shared=(len(self.nodes),))
                sizes = self.calls.gather([self.calls.reduce(counts, _pieces.add_counts)],
                                          "counting the rows of the new nodes")[0]
                for child in level:
                    child.size = int(sizes[child.id])
        pending = [n.subtree for n in self.nodes if n.subtree is not None]
        self.report(f"growing {len(pending)} subtree(s) on the workers")
        grown = self.calls.gather(pending, "growing the subtrees of the nodes that fit one worker")
        for node, tree in zip([n for n in self.nodes if n.subtree is not None], grown):
            node.subtree = tree
        return self.assemble()

    def refuse_large(self, node):
        """Ends the fit where the root, too large for one worker, is of a
        kind that only one worker searches: a mixed table's, or a continuous
        one with missing values. (Where the root fits one worker, the whole
        tree is grown there.)"""
        if not (self.mixed or (self.s["missing"] and not self.categorical)):
            return
        what = ("a mixed table (numbers beside categories, or variable weights)" if self.mixed else
                "a table of numbers with missing values (NaN)")
        rows = self.s["node_rows"]
        limit = (f"dask.config '{NODE_ROWS}' is {rows}" if rows is not None else
                 f"the roomiest worker has {self.task_room() / 1e6:.0f} MB free for a task")
        raise ClusterError(
            f"node {node.id} (depth {node.depth}) holds {node.size} rows, more than one worker takes ({limit}; "
            f"the node needs about {self.subtree_bytes(node.size) / 1e6:.0f} MB): the nodes of {what} are grown "
            f"on one worker each, not yet searched across the cluster. Raise '{NODE_ROWS}' to at least "
            f"{node.size} (or leave it None) and give each worker that much memory, or fit the table in memory "
            "(X.compute())")

    def placing(self, f):
        """Where a split sends the rows missing its variable, with missing
        values: its surrogates in rank order (variable, subset, cutpoint,
        inclusive, low side left, left and right codes) and its blind side;
        None for a complete table."""
        if not self.s["missing"]:
            return None
        surrogates = []
        for s in f["surrogates"]:
            levels, lefts = np.asarray(s["levels"], np.float64), np.asarray(s["level_left"], bool)
            surrogates.append((s["variable"], bool(s["subset"]), s["cutpoint"], bool(s["inclusive"]),
                               bool(s["low_left"]), levels[lefts], levels[~lefts]))
        return surrogates, bool(f["blind_left"])

    @staticmethod
    def rule(f):
        """A split's rule: (variable, cutpoint, inclusive, left codes or None)."""
        codes = np.asarray(f["left_levels"], dtype=np.float64) if f["left_levels"] else None
        return f["variable"], f["cutpoint"], f["inclusive"], codes

    def kind_of(self, v):
        """Variable v's vorn_variable_kind and its codes (for a factor)."""
        kinds = self.s["kinds"]
        if len(kinds):
            kind = int(kinds[v])
        else:
            kind = _engine.VARIABLE_CODES if self.categorical else _engine.VARIABLE_CONTINUOUS
        categories = self.s["categories"]
        if self.mixed:
            categories = int(self.s["variable_categories"][v])
        return kind, max(1, categories)

    def place_rest(self, split, node_of):
        """The surrogates of the splits found here, and where each split sends
        its rows observed on its variable: each other variable's candidate found by the engine's
        surrogate search over the node's column and the split's sides,
        gathered in the data's order on one worker, and the kept ones
        ranked by the engine's rule."""
        for node in split:
            f = node.findings
            f["observed_left"], f["observed_right"] = f["left_size"], f.get("observed", node.size) - f["left_size"]
            f["blind_left"] = f["observed_left"] >= f["observed_right"]
            f["surrogates"] = []
        capacity = self.s["max_surrogates"]
        if capacity == 0 or self.p == 1 or not split:
            return
        largest = max(node.size for node in split)
        room = self.task_room()
        # Variables gathered at once: as many as the room holds.
        at_once = min(self.p - 1, SURROGATES_AT_ONCE, int((room / largest - SURROGATE_BYTES) // GATHERED_BYTES))
        if at_once < 1:
            need = (SURROGATE_BYTES + GATHERED_BYTES) * largest
            raise ClusterError(
                f"a node of {largest} rows needs about {need / 1e6:.0f} MB on one worker to find its split's "
                f"surrogates (one column and the split's sides, gathered), and the workers have "
                f"{room / 1e6:.0f} MB free: give each worker more memory, or set max_surrogates=0")
        need = (SURROGATE_BYTES + GATHERED_BYTES * at_once) * largest
        limit = max(1, min(4, int(room // need)))
        calls, jobs, steps = self.calls, [], []
        for node in split:
            rule = self.rule(node.findings)
            others = [v for v in range(self.p) if v != rule[0]]
            for group in (others[i:i + at_once] for i in range(0, len(others), at_once)):
                worker = self.worker(need)

                def step(node=node, rule=rule, group=group, worker=worker):
                    pieces = calls.each(_pieces.surrogate_piece, self.blocks, node_of, shared=(node.id, rule, group))
                    kinds, categories = zip(*[self.kind_of(v) for v in group])
                    return calls.submit(_pieces.surrogates_of, list(kinds), list(categories), *pieces, worker=worker)

                jobs.append((node, group))
                steps.append((worker, step))
        found = calls.pipeline(steps, limit, "finding the surrogates of the splits of the large nodes")
        by_node = {}
        for (node, group), candidates in zip(jobs, found):
            for v, candidate in zip(group, candidates):
                if candidate is not None:
                    by_node.setdefault(node.id, []).append(dict(candidate, variable=v))
        for node in split:
            kept = by_node.get(node.id, [])
            if not kept:
                continue
            ranked = _engine.rank_surrogates(np.array([c["variable"] for c in kept], dtype=np.int32),
                                             np.array([c["agreeing"] for c in kept], dtype=np.int32), capacity)
            node.findings["surrogates"] = [surrogate_record(kept[r]) for r in ranked]

    def report(self, text):
        if self.progress is not None:
            self.progress(text)

    def may_search(self, node):
        return _engine.may_search(self.s["min_size"], self.s["max_depth"], node.id == 0, node.size, node.depth,
                                  self.root_criterion)

    def splittable(self, node):
        f = node.findings
        return _engine.splittable(self.s["min_size"], self.s["max_depth"], self.s["min_decrease"], node.size,
                                  node.depth, self.root_criterion, f["searched"], f["left_size"],
                                  f["node_criterion"], f["split_criterion"])

    def hand_off(self, node, node_of):
        """The node's rows, gathered on one worker in the data's order, grown
        by the engine there."""
        worker = self.worker(self.subtree_bytes(node.size))
        pieces = self.calls.each(_pieces.node_rows, self.blocks, node_of, shared=(node.id,))
        rows = self.calls.submit(_pieces.stack, *pieces, worker=worker)
        whole = node.id == 0
        s = self.s
        surrogates = s["max_surrogates"]
        node.subtree = self.calls.submit(
            _pieces.grow_subtree, rows, s["criterion"], s["categories"], s["kinds"], s["variable_categories"],
            s["weights"], s["min_size"], s["max_depth"], s["min_decrease"], s["max_leaves"], 1, surrogates,
            -1 if whole else node.depth, self.root_criterion, worker=worker)

    # -- the nodes no worker holds -----------------------------------------------

    def search_level(self, large, node_of):
        slot_of = np.full(len(self.nodes), -1, dtype=np.int32)
        for slot, node in enumerate(large):
            slot_of[node.id] = slot
        per_piece = max(8, -(-SAMPLES // len(self.blocks)))
        parts = self.calls.each(_pieces.summarise, self.blocks, node_of,
                                shared=(slot_of, len(large), per_piece, self.s["categories"] if self.categorical else 0,
                                        self.s["missing"]))
        summaries = self.calls.gather([self.calls.reduce(parts, _pieces.combine_summaries)],
                                      "summarising the nodes no worker holds")[0]
        for node, summary in zip(large, summaries):
            if summary["count"] != node.size:
                raise ClusterError(f"node {node.id} holds {summary['count']} rows where {node.size} were routed to "
                                   "it: the data changed during the fit")
        if self.categorical:
            for node, summary in zip(large, summaries):
                node.findings = self.counted(node, summary)
            return
        searched = [(node, summary) for node, summary in zip(large, summaries) if self.may_search(node)]
        unsearched = [node for node in large if not self.may_search(node)]
        node_filter = NodeFilter(self, searched, node_of) if searched else None
        candidates = node_filter.candidates() if searched else {}
        checks = Verification(self, searched, candidates, unsearched, node_of)
        checks.run()
        for check in checks.checks:
            self.stats.append({"depth": check.node.depth, "rows": check.node.size,
                               "rounds": node_filter.rounds if node_filter else 0,
                               "candidates": len(check.candidates), "scored": len(check.scored)})

    def counted(self, node, summary):
        s = self.s
        missing = s["missing"]
        f = _engine.counted_node(node.size, self.p, summary["pairs"], s["categories"], s["kinds"], s["min_size"],
                                 self.may_search(node), missing)
        out = no_search(f["criterion"], f["node_criterion"])
        if f["searched"]:
            out.update(searched=True, variable=f["variable"], threshold=f["threshold"],
                       split_criterion=f["split_criterion"], left_size=f["left_size"], cutpoint=f["cutpoint"],
                       inclusive=f["inclusive"],
                       left_levels=[c + 1 for c in np.flatnonzero(f["sides"])] if f["subset"] else [])
            # The rows observed on the split variable: the diagonal cell of its
            # missing code counts the others.
            out["observed"] = node.size
            if missing and f["left_size"] > 0:
                width = s["categories"] + 1
                cell = f["variable"] * width + width - 1
                out["observed"] = node.size - int(summary["pairs"][cell * self.p * width + cell])
        return out

    # -- the tree --------------------------------------------------------------------

    def assemble(self):
        """The nodes in the engine's preorder, subtrees in place; under
        max_leaves the splits best first up to that many leaves. A tree
        grown whole on one worker is the engine's as it stands."""
        if self.nodes[0].subtree is not None:
            return self.nodes[0].subtree
        records = []   # (findings-like dict, children as record indices) in creation order
        grown = {}

        def add(node):
            if node.subtree is not None:
                return add_subtree(node.subtree, node.id)
            index = len(records)
            records.append(dict(node.findings, n=node.size, depth=node.depth))
            grown[index] = [None, None]
            if node.left >= 0:
                grown[index] = [add(self.nodes[node.left]), add(self.nodes[node.right])]
            return index

        def add_subtree(t, _):
            first = len(records)
            count = t["n"].size
            for i in range(count):
                lo, hi = t["left_level_offsets"][i], t["left_level_offsets"][i + 1]
                records.append({"n": int(t["n"][i]), "depth": int(t["depth"][i]),
                                "criterion": float(t["criterion"][i]), "node_criterion": float(t["node_criterion"][i]),
                                "searched": bool(t["variable"][i] >= 0), "variable": int(t["variable"][i]),
                                "threshold": float(t["threshold"][i]),
                                "split_criterion": float(t["split_criterion"][i]),
                                "left_size": int(t["left_size"][i]), "cutpoint": float(t["cutpoint"][i]),
                                "inclusive": bool(t["inclusive"][i]),
                                "left_levels": [int(c) for c in t["left_levels"][lo:hi]],
                                "blind_left": bool(t["blind_left"][i]), "observed_left": int(t["observed_left"][i]),
                                "observed_right": int(t["observed_right"][i]),
                                "surrogates": [subtree_surrogate(t, k) for k in
                                               range(t["surrogate_offsets"][i], t["surrogate_offsets"][i + 1])]})
            for i in range(count):
                left = t["left"][i]
                grown[first + i] = [first + int(left), first + int(t["right"][i])] if left >= 0 else [None, None]
            return first

        root = add(self.nodes[0])
        kept = self.best_first(records, grown, root) if self.s["max_leaves"] > 0 else None
        return self.arrays(records, grown, root, kept)

    def best_first(self, records, grown, root):
        """The splits kept under max_leaves: the leaf whose split lowers the
        criterion most split next, the first made among equals."""
        s = self.s
        root_total = records[root]["criterion"]
        leaves, kept, count = [root], set(), 1

        def decrease(i):
            r = records[i]
            return _engine.split_decrease(r["n"], r["node_criterion"], r["split_criterion"])

        def splittable(i):
            r = records[i]
            return _engine.splittable(s["min_size"], s["max_depth"], s["min_decrease"], r["n"], r["depth"],
                                      root_total, r["searched"], r["left_size"], r["node_criterion"],
                                      r["split_criterion"])

        while count < s["max_leaves"]:
            best = None
            for i in leaves:
                if splittable(i) and (best is None or decrease(i) > decrease(best)):
                    best = i
            if best is None:
                break
            if grown[best][0] is None:
                raise ClusterError("a split the tree needs under max_leaves was not grown: please report this")
            kept.add(best)
            leaves.remove(best)
            leaves += grown[best]
            count += 1
        return kept

    def arrays(self, records, grown, root, kept):
        order, stack = [], [root]
        while stack:
            i = stack.pop()
            order.append(i)
            if grown[i][0] is not None and (kept is None or i in kept):
                stack += [grown[i][1], grown[i][0]]
        number = {i: k for k, i in enumerate(order)}
        m = len(order)
        out = {"n": np.zeros(m, np.int32), "depth": np.zeros(m, np.int32), "parent": np.full(m, -1, np.int32),
               "left": np.full(m, -1, np.int32), "right": np.full(m, -1, np.int32),
               "criterion": np.zeros(m), "node_criterion": np.zeros(m), "variable": np.zeros(m, np.int32),
               "threshold": np.zeros(m), "split_criterion": np.zeros(m), "left_size": np.zeros(m, np.int32),
               "cutpoint": np.zeros(m), "inclusive": np.zeros(m, np.uint8)}
        levels, offsets = [], [0]
        for k, i in enumerate(order):
            r = records[i]
            for name in ("n", "depth", "criterion", "node_criterion", "variable", "threshold", "split_criterion",
                         "left_size", "cutpoint", "inclusive"):
                out[name][k] = r[name]
            if grown[i][0] is not None and (kept is None or i in kept):
                out["left"][k], out["right"][k] = number[grown[i][0]], number[grown[i][1]]
                out["parent"][number[grown[i][0]]] = out["parent"][number[grown[i][1]]] = k
            levels += r["left_levels"]
            offsets.append(len(levels))
        out["left_level_offsets"] = np.asarray(offsets, dtype=np.int64)
        out["left_levels"] = np.asarray(levels, dtype=np.int32)
        # A split's observed rows by side, blind side and surrogates; a leaf
        # has none (the left as its blind side).
        out["observed_left"], out["observed_right"] = np.zeros(m, np.int32), np.zeros(m, np.int32)
        out["blind_left"] = np.ones(m, np.uint8)
        surrogates, surrogate_offsets = [], [0]
        for k, i in enumerate(order):
            if out["left"][k] >= 0:
                r = records[i]
                out["observed_left"][k], out["observed_right"][k] = r["observed_left"], r["observed_right"]
                out["blind_left"][k] = r["blind_left"]
                surrogates += r["surrogates"]
            surrogate_offsets.append(len(surrogates))
        out["surrogate_offsets"] = np.asarray(surrogate_offsets, dtype=np.int64)
        for name, dtype in (("variable", np.int32), ("subset", np.uint8), ("threshold", np.float64),
                            ("cutpoint", np.float64), ("inclusive", np.uint8), ("low_left", np.uint8),
                            ("agreeing", np.int32), ("observed", np.int32), ("primary_left", np.int32)):
            out["surrogate_" + name] = np.array([g[name] for g in surrogates], dtype=dtype)
        out["surrogate_level_offsets"] = np.cumsum([0] + [len(g["levels"]) for g in surrogates]).astype(np.int64)
        out["surrogate_levels"] = np.array([c for g in surrogates for c in g["levels"]], dtype=np.int32)
        out["surrogate_level_left"] = np.array([c for g in surrogates for c in g["level_left"]], dtype=np.uint8)
        out["variable_weights"] = np.ones(self.p)
        return out


def subtree_surrogate(t, k):
    """Surrogate k of a subtree's arrays as a record."""
    lo, hi = t["surrogate_level_offsets"][k], t["surrogate_level_offsets"][k + 1]
    out = {name: t["surrogate_" + name][k].item() for name in SURROGATE_FIELDS}
    out["levels"], out["level_left"] = t["surrogate_levels"][lo:hi].tolist(), t["surrogate_level_left"][lo:hi].tolist()
    return out


class NodeFilter:
    """The continuous filter of the searched large nodes of one level: each
    node's cuts that may attain its smallest literal criterion, with their
    intervals."""

    def __init__(self, growth, searched, node_of):
        self.g, self.node_of = growth, node_of
        self.p = growth.p
        self.min_size = growth.s["min_size"]
        self.nodes = []
        for node, summary in searched:
            largest = summary["largest"]
            if not _engine.filter_range(node.size, largest):
                raise ClusterError(
                    f"a node of {node.size} rows, too large for one worker, holds values of magnitude up to "
                    f"{float(largest.max()):.3g} (or all below 2^-400): the search across workers bounds "
                    "values up to about 2^400 only; standardise the data (scale=True) or grow it on one machine")
            centres = summary["sum"] / float(node.size)
            variables = {}
            for j in range(self.p):
                low, high = summary["low"][j], summary["high"][j]
                if not low < high:
                    continue  # a constant variable has no cut
                values = np.unique(summary["samples"][j])
                values = values[values < high]
                cells = min(FIRST_CELLS, max(2, node.size // 64))
                if values.size > cells - 1:
                    values = values[np.linspace(0, values.size - 1, cells - 1).round().astype(np.int64)]
                    values = np.unique(values)
                variables[j] = Cells(values)
            self.nodes.append((node, centres, largest, variables))

    def candidates(self):
        """{node id: [(low, high, j, L)]} for every searched node."""
        self.rounds = 0
        for _ in range(ROUNDS):
            requests = self.sum_round()
            if not requests:
                break
            self.rounds += 1
        else:
            raise ClusterError("the search across workers could not narrow a node's candidate cuts in "
                               f"{ROUNDS} rounds: please report this, with the data's shape")
        out = {}
        for node, _, largest, variables in self.nodes:
            bound = self.upper_end(node, largest, variables)
            cuts = []
            for j, c in sorted(variables.items()):
                for low, high, left in c.intervals(node.size, largest, self.min_size):
                    if low <= bound:
                        cuts.append((low, high, j, left))
            out[node.id] = cuts
        return out

    def upper_end(self, node, largest, variables):
        """The lowest upper end of the cuts known so far (a variable whose
        cells wait for their sums does not count yet)."""
        u = math.inf
        for c in variables.values():
            if c.sums is None or c.pending.any():
                continue
            for _, high, _ in c.intervals(node.size, largest, self.min_size):
                u = min(u, high)
        return u

    def sum_round(self):
        """Sums the cells waiting for them and fetches the small cells that
        may hold the best cut; returns whether anything was asked."""
        cell_tasks, fetches = [], []
        # The rows fetched at once: their x, y and r, parts and whole, fit
        # the roomiest worker's tasks where they are added up.
        limit = max(FETCHED_CELL, int(self.g.task_room() / (16.0 * (self.p + 2))))
        for node, centres, largest, variables in self.nodes:
            u = self.upper_end(node, largest, variables)
            for j, c in variables.items():
                if c.pending.any():
                    cell_tasks.append((node, j, c))
                    continue
                open_cells = c.open_gaps(node.size, largest, self.min_size, u)
                if open_cells.size == 0:
                    continue
                small = open_cells[c.count[open_cells] <= FETCHED_CELL]
                if small.size == 0 and c.count[open_cells].sum() <= min(FETCHED_PER_ROUND // 4, limit):
                    small = open_cells
                # The smallest cells first, within the limit; the others wait
                # for a later round.
                by_size = small[np.argsort(c.count[small], kind="stable")]
                within = np.cumsum(c.count[by_size]) <= limit
                within[:1] = True
                taken = np.sort(by_size[within])
                # A refined cell's parts are inserted in its place, so cells are
                # refined from the last, and the fetched cells' numbers moved
                # past the parts of the cells refined below them.
                moved = taken.copy()
                for b in np.setdiff1d(open_cells, small)[::-1]:
                    moved[taken > b] += c.refine(b)
                if moved.size:
                    fetches.append((node, centres, j, c, moved))
                if c.pending.any():
                    cell_tasks.append((node, j, c))
        if not cell_tasks and not fetches:
            return False
        total = sum(int(c.count[cells].sum()) for _, _, _, c, cells in fetches)
        if total > min(FETCHED_PER_ROUND * 4, limit):
            # Fetch the smallest cells first, within the round's share.
            fetches.sort(key=lambda f: int(f[3].count[f[4]].sum()))
        calls = self.g.calls
        futures = []
        centres_of = {node.id: centres for node, centres, _, _ in self.nodes}
        if cell_tasks:
            tasks = [(node.id, j, centres_of[node.id], c.edges, c.pending.astype(np.uint8)) for node, j, c in cell_tasks]
            parts = calls.each(_pieces.cells, self.g.blocks, self.node_of, shared=(calls.share(tasks),))
            futures.append(calls.reduce(parts, _pieces.combine_cells))
        fetched = []
        budget = min(FETCHED_PER_ROUND * 4, limit)
        requests = []
        for node, centres, j, c, cells in fetches:
            rows = int(c.count[cells].sum())
            if fetched and rows > budget:
                continue
            budget -= rows
            low = np.where(cells > 0, c.edges[np.maximum(cells - 1, 0)], -np.inf)
            high = np.where(cells < c.edges.size, c.edges[np.minimum(cells, c.edges.size - 1)], np.inf)
            requests.append((node.id, j, centres, low, high))
            fetched.append((node.id, c, cells))
        if requests:
            # The round's requests, sent once for all its fetches.
            shared = calls.share(requests)
            for i in range(len(requests)):
                parts = calls.each(_pieces.fetch, self.g.blocks, self.node_of, shared=(shared, i))
                futures.append(calls.reduce(parts, _pieces.combine_fetched))
        results = calls.gather(futures, "summing the large nodes' cells")
        if cell_tasks:
            for (_, _, c), sums in zip(cell_tasks, results[0]):
                c.take_sums(sums)
            results = results[1:]
        sizes = {node.id: (node.size, largest) for node, _, largest, _ in self.nodes}
        for (node_id, c, cells), rows in zip(fetched, results):
            m, largest = sizes[node_id]
            c.take_rows(cells, rows, m, largest, self.min_size)
        return True


class Cells:
    """One split variable of one node: cells of rows by value, cell b those
    with edges[b - 1] < x <= edges[b] (from -inf, to +inf at the ends), each
    summed (count, z, the sums of y, the smallest and largest x), and the
    cuts inside the cells fetched whole, each with its interval."""

    def __init__(self, edges):
        self.edges = np.asarray(edges, dtype=np.float64)
        k = self.edges.size + 1
        self.count = np.zeros(k, np.int64)
        self.z = np.zeros(k)
        self.sums = None
        self.low = np.full(k, np.inf)
        self.high = np.full(k, -np.inf)
        self.pending = np.ones(k, bool)   # waiting for its sums
        self.fetched = np.zeros(k, bool)  # its cuts known one by one
        self.inner = {}                   # fetched cell -> (left sizes, low ends, high ends)
        self._intervals = None

    def take_sums(self, s):
        at = self.pending
        if self.sums is None:
            self.sums = np.zeros((self.count.size, s["sums"].shape[1]))
        self.count[at] = s["count"][at]
        self.z[at] = s["z"][at]
        self.sums[at] = s["sums"][at]
        self.low[at] = s["low"][at]
        self.high[at] = s["high"][at]
        self.pending[:] = False
        self._intervals = None

    def refine(self, b):
        """Cell b cut by value into parts, the lowest part its smallest value
        alone (a cell of one value has no cut inside); the parts wait for
        their sums. Returns the number of cells added (the cells after b
        move up by as many)."""
        low, high = self.low[b], self.high[b]
        new = low + (high - low) * (np.arange(PARTS) / PARTS)
        new = np.unique(new[(new >= low) & (new < high)])
        if new.size == 0:
            return 0
        k = new.size
        self.edges = np.insert(self.edges, b, new)

        def grow(a, fill):
            return np.insert(a, b, np.full((k,) + a.shape[1:], fill, a.dtype), axis=0)

        self.count, self.z, self.sums = grow(self.count, 0), grow(self.z, 0.0), grow(self.sums, 0.0)
        self.low, self.high = grow(self.low, np.inf), grow(self.high, -np.inf)
        self.pending, self.fetched = grow(self.pending, False), grow(self.fetched, False)
        self.pending[b:b + k + 1] = True
        self.inner = {(c if c < b else c + k): v for c, v in self.inner.items()}
        self._intervals = None
        return k

    def sides(self):
        """Per cell boundary: the counts and sums of the rows before it and
        of those after it, each added up from its own end."""
        p = self.sums.shape[1]
        left_count = np.concatenate([[0], np.cumsum(self.count)])
        left_z = np.concatenate([[0.0], np.cumsum(self.z)])
        left_sums = np.vstack([np.zeros((1, p)), np.cumsum(self.sums, axis=0)])
        right_count = np.concatenate([np.cumsum(self.count[::-1])[::-1], [0]])
        right_z = np.concatenate([np.cumsum(self.z[::-1])[::-1], [0.0]])
        right_sums = np.vstack([np.cumsum(self.sums[::-1], axis=0)[::-1], np.zeros((1, p))])
        return left_count, left_z, left_sums, right_count, right_z, right_sums

    def intervals(self, m, largest, min_size):
        """(low, high, L) of every admissible cut known on its own: at each
        cell boundary, and inside each fetched cell."""
        if self._intervals is not None:
            return self._intervals
        lc, lz, ls, rc, rz, rs = self.sides()
        # The cut after cell b sends cells 0..b left: boundary b + 1.
        at = np.arange(1, self.count.size)
        lefts = lc[at]
        ok = (lefts >= min_size) & (lefts <= m - min_size)
        ok &= np.concatenate([[True], lefts[1:] != lefts[:-1]])  # an empty cell repeats a cut
        at = at[ok]
        out = []
        if at.size:
            low, high = _engine.cut_intervals(m, largest, lc[at].astype(np.float64), lz[at], ls[at],
                                              rc[at].astype(np.float64), rz[at], rs[at])
            out += list(zip(low.tolist(), high.tolist(), lc[at].tolist()))
        for lefts_in, low, high in self.inner.values():
            out += list(zip(low.tolist(), high.tolist(), lefts_in.tolist()))
        self._intervals = out
        return out

    def open_gaps(self, m, largest, min_size, u):
        """The summed cells, not fetched, holding an admissible cut whose
        literal criterion may be at most u."""
        lc, lz, ls, rc, rz, rs = self.sides()
        b = np.arange(self.count.size)
        first = np.maximum(lc[b] + 1, min_size)
        last = np.minimum(lc[b + 1] - 1, m - min_size)
        gaps = b[(self.low < self.high) & (first <= last) & ~self.fetched & ~self.pending]
        if gaps.size == 0:
            return gaps
        low = _engine.gap_low_ends(m, largest, lc[gaps].astype(np.float64), lz[gaps], ls[gaps],
                                   rc[gaps + 1].astype(np.float64), rz[gaps + 1], rs[gaps + 1],
                                   self.count[gaps].astype(np.float64), self.z[gaps])
        return gaps[low <= u]

    def take_rows(self, cells, rows, m, largest, min_size):
        """The fetched cells' rows: every admissible cut inside each, with its
        interval from the sums before the cell and a running sum over its
        rows sorted by value (any order of equal values serves). The rows are
        sorted once, stably: each cell's rows are then a run of them, in the
        order a stable sort of that cell's rows alone gives."""
        x, y, r = rows
        by_value = np.argsort(x, kind="stable")
        x, y, r = x[by_value], y[by_value], r[by_value]
        lc, lz, ls, rc, rz, rs = self.sides()
        for cell in cells:
            lower = self.edges[cell - 1] if cell > 0 else -np.inf
            upper = self.edges[cell] if cell < self.edges.size else np.inf
            start, end = np.searchsorted(x, [lower, upper], side="right")
            xs, ys, r_in = x[start:end], y[start:end], r[start:end]
            if xs.size != self.count[cell]:
                raise ClusterError("a fetched cell's rows do not match its count: the data changed during the fit")
            t = np.flatnonzero(xs[1:] != xs[:-1]) + 1  # a cut after t of the cell's rows
            lefts = lc[cell] + t
            keep = (lefts >= min_size) & (lefts <= m - min_size)
            t, lefts = t[keep], lefts[keep]
            self.fetched[cell] = True
            self._intervals = None
            if t.size == 0:
                self.inner[cell] = (lefts, np.zeros(0), np.zeros(0))
                continue
            cum_y, cum_r = np.cumsum(ys, axis=0), np.cumsum(r_in)
            back_y, back_r = np.cumsum(ys[::-1], axis=0)[::-1], np.cumsum(r_in[::-1])[::-1]
            low, high = _engine.cut_intervals(
                m, largest, lefts.astype(np.float64), lz[cell] + cum_r[t - 1], ls[cell] + cum_y[t - 1],
                (m - lefts).astype(np.float64), rz[cell + 1] + back_r[t], rs[cell + 1] + back_y[t])
            self.inner[cell] = (lefts, low, high)


class NodeCheck:
    """One large node's verification: its candidates by lower end, the
    literal criteria scored so far, its node criterion's terms."""

    def __init__(self, node, candidates, searched):
        self.node, self.searched = node, searched
        self.candidates = sorted(candidates)
        self.bound = min([high for _, high, _, _ in self.candidates], default=math.inf)
        self.scored = {}   # (j, L) -> (criterion, below, above, lowest, highest)
        self.terms = None  # the node criterion's p terms
        self.default = None
        self.orders = {}   # j -> the future of its index order

    def batch(self):
        return [(j, left) for low, _, j, left in self.candidates
                if low <= self.bound and (j, left) not in self.scored][:BATCH]


class Verification:
    """The literal criteria of the candidates and the node criteria, from the
    nodes' columns gathered one at a time on the workers."""

    def __init__(self, growth, searched, candidates, unsearched, node_of):
        self.g, self.node_of = growth, node_of
        self.checks = [NodeCheck(node, candidates.get(node.id, []), True) for node, _ in searched]
        self.checks += [NodeCheck(node, [], False) for node in unsearched]

    def column(self, node, v, worker):
        calls = self.g.calls
        pieces = calls.each(_pieces.column_piece, self.g.blocks, self.node_of, shared=(node.id, v))
        return calls.submit(_pieces.stack, *pieces, worker=worker)

    def run(self):
        calls, p = self.g.calls, self.g.p
        # A step holds a column (and its pieces while gathered) and an order:
        # as many at once on one worker as its room allows.
        largest = max([c.node.size for c in self.checks], default=1)
        room = self.g.task_room()
        if COLUMN_BYTES * largest > room:
            raise ClusterError(
                f"a node of {largest} rows needs about {COLUMN_BYTES * largest / 1e6:.0f} MB on one worker to "
                f"score its cuts (one column gathered, with its index order), and the workers have "
                f"{room / 1e6:.0f} MB free: give each worker more memory")
        limit = max(1, min(4, int(room // (COLUMN_BYTES * largest))))
        rounds = 2 + math.ceil(max([len(c.candidates) for c in self.checks], default=0) / BATCH)
        for _ in range(rounds):
            steps, jobs = [], []
            for check in self.checks:
                cuts = check.batch() if check.searched else []
                by_variable = {}
                for j, left in cuts:
                    by_variable.setdefault(j, []).append(left)
                if not by_variable and check.terms is not None:
                    continue
                first = True
                for j, lefts in sorted(by_variable.items()) or [(None, [])]:
                    worker = self.g.worker(COLUMN_BYTES * check.node.size)
                    cuts_of_j = np.asarray(lefts, dtype=np.int64)
                    with_terms = first and check.terms is None
                    first = False
                    jobs.append((check, j, cuts_of_j, with_terms, len(steps)))
                    if j is not None:
                        steps.append((worker, self.order_step(check, j, cuts_of_j, worker)))
                    for v in range(p):
                        steps.append((worker, self.column_step(check, j, v, cuts_of_j, with_terms, worker)))
            if not steps:
                break
            results = calls.pipeline(steps, limit, "scoring the large nodes' candidate cuts literally")
            for check, j, cuts_of_j, with_terms, at in jobs:
                self.take(check, j, cuts_of_j, with_terms, results, at)
        else:
            raise ClusterError("the literal scores of a large node's candidates did not end: please report this")
        for check in self.checks:
            check.node.findings = self.findings(check)

    def order_step(self, check, j, cuts, worker):
        calls = self.g.calls

        def step():
            if j not in check.orders:
                both = calls.submit(_pieces.order_and_values, self.column(check.node, j, worker), cuts, worker=worker)
                check.orders[j] = calls.submit(_pieces.first, both, worker=worker)
                return calls.submit(_pieces.second, both, worker=worker)
            return calls.submit(_pieces.cut_values, self.column(check.node, j, worker), check.orders[j], cuts,
                                worker=worker)
        return step

    def column_step(self, check, j, v, cuts, with_terms, worker):
        def step():
            column = self.column(check.node, v, worker)
            order = check.orders.get(j) if j is not None else None
            return self.g.calls.submit(_pieces.literal_column, column, order, cuts, with_terms,
                                       with_terms and v == 0 and check.searched, worker=worker)
        return step

    def take(self, check, j, cuts, with_terms, results, at):
        p, m = self.g.p, check.node.size
        if j is not None:
            below, above, lowest, highest = results[at]
            at += 1
        columns = results[at:at + p]
        if with_terms:
            check.terms = np.array([c[2] for c in columns])
            criterion = _engine.criterion_from_terms(check.terms, m, 0, 1)
            check.bound = min(check.bound, criterion / m)
            if check.searched:
                check.default = columns[0][3]
        if j is None:
            return
        left = np.array([c[0] for c in columns])   # p x cuts
        right = np.array([c[1] for c in columns])
        for c, cut in enumerate(cuts.tolist()):
            value = (_engine.criterion_from_terms(left[:, c], cut, 0, m) +
                     _engine.criterion_from_terms(right[:, c], m - cut, 0, m))
            check.scored[(j, cut)] = (value, below[c], above[c], lowest[c], highest[c])
            check.bound = min(check.bound, value)

    def findings(self, check):
        m = check.node.size
        criterion = _engine.criterion_from_terms(check.terms, m, 0, 1)
        g = criterion / m
        out = no_search(criterion, g)
        if not check.searched:
            return out
        running, chosen = g, None
        for key in sorted(check.scored):
            value = check.scored[key][0]
            if running > value:
                running, chosen = value, key
        out["searched"] = True
        if chosen is None:
            second, third = check.default
            out.update(variable=0, threshold=_engine.cut_of(second, third)[0], split_criterion=g)
            return out
        value, below, above, lowest, highest = check.scored[chosen]
        threshold, cutpoint, inclusive = _engine.cut_of(lowest, highest)
        out.update(variable=chosen[0], threshold=threshold, split_criterion=value, left_size=chosen[1],
                   cutpoint=cutpoint, inclusive=inclusive)
        return out
