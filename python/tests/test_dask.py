"""DivisiveTree on Dask collections, across a LocalCluster of worker
processes on loopback addresses: the same tree, bit for bit, as the
one-machine engine on the same data, for several worker counts and
chunkings, continuous, categorical and mixed, with missing values and
variable weights; data no worker could hold under its memory limit; a
worker killed in the middle of a fit; bounded waits."""
import os
import signal
import threading
import time

import numpy as np
import pandas as pd
import pytest

distributed = pytest.importorskip("distributed")
import dask  # noqa: E402
import dask.array as da  # noqa: E402
import dask.dataframe as dd  # noqa: E402

import fixtures  # noqa: E402
import vorn  # noqa: E402
from vorn import _dask, _dask_growth, _engine  # noqa: E402
from vorn._calls import Calls, ClusterError  # noqa: E402
from vorn._estimator import standardised, variable_categories, variable_kinds  # noqa: E402
from vorn._input import check_codes, read_table  # noqa: E402
from vorn._params import tree_settings, variable_weights  # noqa: E402

pytestmark = pytest.mark.dask

FIELDS = ("n", "depth", "parent", "left", "right", "criterion", "node_criterion", "variable", "threshold",
          "split_criterion", "left_size", "cutpoint", "inclusive", "left_level_offsets", "left_levels",
          "blind_left", "observed_left", "observed_right", "surrogate_offsets", "surrogate_variable",
          "surrogate_subset", "surrogate_threshold", "surrogate_cutpoint", "surrogate_inclusive",
          "surrogate_low_left", "surrogate_agreeing", "surrogate_observed", "surrogate_primary_left",
          "surrogate_level_offsets", "surrogate_levels", "surrogate_level_left", "variable_weights")

# A worker's memory limit is a hard wall here: no spilling, no pausing, the
# nanny restarts a worker past 95 % of it.
HARD_LIMITS = {"distributed.worker.memory.target": False, "distributed.worker.memory.spill": False,
               "distributed.worker.memory.pause": False, "distributed.worker.memory.terminate": 0.95}


def start_cluster(workers, memory_limit="1GB"):
    with dask.config.set(HARD_LIMITS):
        # Every server of the cluster, the dashboards too, on the loopback address.
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                           host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                           worker_dashboard_address="127.0.0.1:0", memory_limit=memory_limit)
    return cluster, distributed.Client(cluster)


@pytest.fixture(scope="module")
def clients():
    """A cluster of 2 workers and one of 3, started once for the module."""
    started = {w: start_cluster(w) for w in (2, 3)}
    yield {w: client for w, (_, client) in started.items()}
    for cluster, client in started.values():
        client.close()
        cluster.close()


@pytest.fixture
def client(clients):
    with clients[3].as_current():
        yield clients[3]


def engine_tree(model, X):
    """The one-machine engine's arrays for X under the model's settings, as
    an in-memory fit grows them."""
    s = tree_settings(model)
    table = read_table(X, s["criterion"], weighted=model.variable_weights is not None)
    weights = variable_weights(model.variable_weights, table.names)
    categorical, mixed = table.criterion == "categorical", table.criterion == "mixed"
    kind = check_codes(table.data, table.names, table.levels) if categorical else 0
    data = standardised(table)[0] if s["scale"] else table.data
    criterion = _engine.CRITERION_MIXED if mixed else _engine.CRITERION_CATEGORICAL if categorical else 0
    return _engine.grow_tree(data, criterion, kind, variable_kinds(table, s["factor_splits"]),
                             variable_categories(table), np.zeros(0) if weights is None else weights,
                             s["min_size"], s["max_depth"], s["min_decrease"], s["max_leaves"], 2, None,
                             s["max_surrogates"])


def difference(expected, grown):
    """The first field whose bits differ, or ''; searched leaves' answers too."""
    for name in FIELDS:
        a, b = np.asarray(expected[name]), np.asarray(grown[name])
        if a.shape != b.shape:
            return f"{name}: shape {a.shape} against {b.shape}"
        same = (a.view(np.uint64) == b.view(np.uint64)) if a.dtype.kind == "f" else (a == b)
        if not same.all():
            return f"{name} differs at nodes {np.flatnonzero(~same)[:5].tolist()}"
    return ""


def dask_fit(model, X):
    """The tree's arrays of the Dask collection X, as the fit grows them."""
    return _dask.fit(model, X, tree_settings(model), variable_kinds).grown


def chunked(X, chunking):
    if isinstance(X, pd.DataFrame):
        return dd.from_pandas(X, npartitions={"even": 4, "uneven": 9, "one": 1}[chunking], sort=False)
    n = X.shape[0]
    rows = {"even": (n // 4,) * 3 + (n - 3 * (n // 4),),
            "uneven": (1, 3, n // 2 - 4, 7, n - n // 2 - 7),
            "one": (n,)}[chunking]
    columns = (1,) * X.shape[1] if chunking == "uneven" else (X.shape[1],)
    return da.from_array(X, chunks=(rows, columns))


def signed_zeros(n, p, seed):
    """Ties everywhere, zeros of both signs among them."""
    x = np.round(fixtures.normal(n, p, seed) * 1.5)
    x[x == 0] = np.where(np.random.default_rng(seed).random(np.count_nonzero(x == 0)) < 0.5, -0.0, 0.0)
    return x


CASES = {
    "ties and signed zeros": (lambda: signed_zeros(2400, 4, 1), dict(max_depth=4, min_decrease=0.0)),
    "clusters, offset by 1e8": (lambda: 1e8 + fixtures.blobs(2400, 3, 6, 2)[0], dict(max_depth=4, min_size=7)),
    "best first, scaled": (lambda: fixtures.blobs(2400, 3, 5, 3)[0] * [1, 100, 1e4],
                           dict(max_leaves=9, scale=True, min_decrease=0.0)),
    "a constant column, one surrogate": (
        lambda: np.column_stack([np.round(fixtures.blobs(1200, 3, 5, 13)[0], 1), np.full(1200, 2.5)]),
        dict(max_depth=3, min_decrease=0.0, max_surrogates=1)),
    "one column": (lambda: np.round(fixtures.normal(2400, 1, 14), 1), dict(max_depth=3, min_decrease=0.0)),
    "codes as numbers": (lambda: fixtures.tied(2400, 4, 4) + 1, dict(criterion="categorical", max_depth=4)),
    "categories, subsets": (lambda: fixtures.categorical_frame(2400, 5), dict(max_depth=4, min_decrease=0.0)),
    "factor of 20 levels, prefixes": (
        lambda: pd.DataFrame({"a": pd.Categorical(np.random.default_rng(6).integers(0, 20, 2400)),
                              "b": pd.Categorical(np.random.default_rng(7).integers(0, 3, 2400))}),
        dict(max_depth=4, min_size=3, min_decrease=0.0)),
}


def with_missing(frame, share, seed, empty_rows=0):
    """`share` of each column's cells missing, and `empty_rows` rows missing
    everything; booleans as pandas' nullable booleans."""
    rng = np.random.default_rng(seed)
    out = frame.copy()
    for name in out.columns:
        if out[name].dtype == bool:
            out[name] = out[name].astype("boolean")
        out.loc[rng.random(len(out)) < share, name] = np.nan
    out.iloc[rng.choice(len(out), empty_rows, replace=False), :] = np.nan
    return out


def tied_mixed(n, seed):
    frame = fixtures.mixed_frame(n, seed)
    frame["height"] = np.round(frame["height"], 1)
    return frame


def missing_array(n, p, share, seed):
    x = np.round(fixtures.blobs(n, p, 4, seed)[0], 1)
    x[np.random.default_rng(seed).random(x.shape) < share] = np.nan
    return x


# Grown on one worker each (the root fits one): every kind the engine takes.
ONE_WORKER_CASES = {
    "mixed, ties": (lambda: tied_mixed(2400, 1), dict(max_depth=4, min_decrease=0.0)),
    "mixed, 5 % missing, weights": (lambda: with_missing(tied_mixed(2400, 2), 0.05, 3),
                                    dict(variable_weights=[1.0, 0.5, 2.0, 1.0, 0.0, 1.0, 3.0], max_depth=4)),
    "mixed, 30 % missing, an empty column and rows, best first, scaled": (
        lambda: with_missing(tied_mixed(2400, 4).assign(empty=np.nan), 0.3, 5, empty_rows=40),
        dict(max_leaves=8, scale=True, max_surrogates=2, factor_splits="prefix")),
    "numbers, 30 % missing": (lambda: missing_array(2400, 4, 0.3, 6), dict(max_depth=4, min_size=7, min_decrease=0.0)),
    "codes, 5 % missing": (lambda: np.where(np.random.default_rng(7).random((2400, 3)) < 0.05, np.nan,
                                            fixtures.tied(2400, 3, 8) + 1),
                           dict(criterion="categorical", max_depth=3, min_decrease=0.0)),
}


# -- data no worker could hold, and a worker killed (before the module's
# clusters start, so that their clusters run alone) -----------------------------


def trim_memory():
    """Frees what a worker's allocator keeps of freed memory: a function of
    its own (pickled by value, so that the worker need not import this
    module, whose imports would fill much of its memory)."""
    def trim():
        import ctypes
        import gc

        gc.collect()
        ctypes.CDLL("libc.so.6").malloc_trim(0)

    return trim


def test_data_no_worker_could_hold_gives_the_one_machine_bits():
    # 288 MB of tied values over four workers of 280 MB each (a worker holds
    # about 90 MB before any data), a quarter on each: the root is searched
    # across the workers, its children's criteria summed there.
    n, p, pieces = 1_500_000, 24, 16
    cluster, client = start_cluster(4, memory_limit="280MB")
    try:
        in_memory = np.random.default_rng(11).integers(0, 9, (n, p), dtype=np.int8) * 0.5
        limits = [w["memory_limit"] for w in client.scheduler_info()["workers"].values()]
        assert in_memory.nbytes > max(limits)
        # Placed piece by piece: the scheduler would put more on some workers.
        workers, rows = sorted(client.scheduler_info()["workers"]), n // pieces
        placed = [client.scatter(in_memory[i * rows:(i + 1) * rows], workers=[workers[i % len(workers)]])
                  for i in range(pieces)]
        X = da.concatenate([da.from_delayed(f, shape=(rows, p), dtype=np.float64) for f in placed])
        client.run(trim_memory())
        # Without surrogates: one variable's surrogate over the root needs
        # more than a worker has here (the refusal test shows its message).
        model = vorn.DivisiveTree(max_depth=1, max_surrogates=0)
        expected = engine_tree(model, in_memory)
        del in_memory
        assert difference(expected, dask_fit(model, X)) == ""
    finally:
        client.close()
        cluster.close()


def test_a_worker_killed_during_a_fit_ends_it_with_the_same_tree_or_a_clear_error():
    X = signed_zeros(6000, 4, 12)
    model = vorn.DivisiveTree(max_depth=5, min_decrease=0.0)
    expected = engine_tree(model, X)
    cluster, client = start_cluster(3)
    killed = threading.Event()
    real_report = _dask_growth.TreeGrowth.report

    def report(growth, text):
        # At the second level, a worker's process ends at once.
        if text.startswith("depth 1") and not killed.is_set():
            pid = next(iter(client.run(os.getpid).values()))
            os.kill(pid, signal.SIGKILL)
            killed.set()
        real_report(growth, text)

    outcome = {}

    def fit():
        try:
            outcome["grown"] = dask_fit(model, da.from_array(X, chunks=(500, 4)))
        except ClusterError as error:
            outcome["error"] = error

    try:
        _dask_growth.TreeGrowth.report = report
        with dask.config.set({_dask_growth.NODE_ROWS: 400, "vorn.stall-timeout": 30}):
            runner = threading.Thread(target=fit)
            runner.start()
            runner.join(120)
        assert not runner.is_alive(), "the fit did not end"
        assert killed.is_set()
        if "error" in outcome:
            assert "worker" in str(outcome["error"])
        else:
            assert difference(expected, outcome["grown"]) == ""
        print("killed worker:", "error" if "error" in outcome else "the same tree")
    finally:
        _dask_growth.TreeGrowth.report = real_report
        client.close()
        cluster.close()


@pytest.mark.parametrize("case", list(CASES))
def test_the_same_tree_as_the_one_machine_engine(clients, case):
    make, settings = CASES[case]
    X = make()
    model = vorn.DivisiveTree(**settings)
    expected = engine_tree(model, X)
    assert expected["n"].size >= 9
    # Nodes of more than 300 rows are searched across the workers.
    with dask.config.set({_dask_growth.NODE_ROWS: 300}):
        for workers, chunking in ((2, "uneven"), (3, "even"), (3, "one")):
            with clients[workers].as_current():
                grown = dask_fit(model, chunked(X, chunking))
            assert difference(expected, grown) == "", f"{workers} workers, {chunking} chunks"


@pytest.mark.parametrize("case", list(ONE_WORKER_CASES))
def test_every_kind_on_one_worker_is_the_engines_tree_with_surrogates(clients, case):
    make, settings = ONE_WORKER_CASES[case]
    X = make()
    model = vorn.DivisiveTree(**settings)
    expected = engine_tree(model, X)
    assert expected["n"].size >= 9 and expected["surrogate_offsets"][-1] > 0
    for workers, chunking in ((2, "uneven"), (3, "even"), (3, "one")):
        with clients[workers].as_current():
            grown = dask_fit(model, chunked(X, chunking))
        assert difference(expected, grown) == "", f"{workers} workers, {chunking} chunks"


def test_cells_refined_many_at_once_narrow_the_cuts_in_few_rounds_with_the_same_bits(clients, monkeypatch):
    # Cells of more than 4 rows are cut into parts, several of one variable
    # in one round (each one's parts inserted in its place), until the cuts
    # that may be the best are known one by one: a few rounds per level.
    monkeypatch.setattr(_dask_growth, "FETCHED_CELL", 4)
    monkeypatch.setattr(_dask_growth, "FETCHED_PER_ROUND", 16)
    for case in ("clusters, offset by 1e8", "best first, scaled"):
        make, settings = CASES[case]
        X = make()
        model = vorn.DivisiveTree(**settings)
        expected = engine_tree(model, X)
        with dask.config.set({_dask_growth.NODE_ROWS: 300}), clients[3].as_current():
            fitted = _dask.fit(model, chunked(X, "even"), tree_settings(model), variable_kinds)
        assert difference(expected, fitted.grown) == "", case
        rounds = [s["rounds"] for s in fitted.stats]
        assert len(rounds) >= 7 and max(rounds) <= 5, (case, rounds)


def test_surrogates_found_a_few_variables_at_a_time_are_the_engines(clients, monkeypatch):
    # Two variables' surrogates a task: the other three variables of each
    # split in two tasks, one of two and one of one.
    monkeypatch.setattr(_dask_growth, "SURROGATES_AT_ONCE", 2)
    for case in ("ties and signed zeros", "categories, subsets"):
        make, settings = CASES[case]
        X = make()
        model = vorn.DivisiveTree(**settings)
        with dask.config.set({_dask_growth.NODE_ROWS: 300}), clients[2].as_current():
            assert difference(engine_tree(model, X), dask_fit(model, chunked(X, "uneven"))) == "", case


def test_the_estimator_is_the_same_as_in_memory(client):
    X, _ = fixtures.blobs(3000, 4, 6, 8)
    frame = pd.DataFrame(X, columns=["a", "b", "c", "d"])
    model = vorn.DivisiveTree(max_depth=4, n_clusters=5).fit(frame)
    with dask.config.set({_dask_growth.NODE_ROWS: 500}):
        on_dask = vorn.DivisiveTree(max_depth=4, n_clusters=5).fit(dd.from_pandas(frame, npartitions=5, sort=False))
    assert isinstance(on_dask.labels_, da.Array)
    np.testing.assert_array_equal(on_dask.labels_.compute(), model.labels_)
    assert list(on_dask.feature_names_in_) == ["a", "b", "c", "d"]
    for name in ("children_left", "feature", "n_node_samples"):
        np.testing.assert_array_equal(getattr(on_dask.tree_, name), getattr(model.tree_, name))
    for a, b in ((on_dask._summary.mean, model._summary.mean), (on_dask._summary.m2, model._summary.m2)):
        assert (a.view(np.uint64) == b.view(np.uint64)).all()
    pd.testing.assert_frame_equal(on_dask.rules(5), model.rules(5))
    pd.testing.assert_frame_equal(on_dask.partition_table(), model.partition_table())
    new = frame.sample(700, random_state=1)
    predicted = on_dask.predict(dd.from_pandas(new, npartitions=3, sort=False))
    assert isinstance(predicted, da.Array)
    np.testing.assert_array_equal(predicted.compute(), model.predict(new))
    np.testing.assert_array_equal(on_dask.predict(new), model.predict(new))
    np.testing.assert_array_equal(on_dask.cut(3).compute(), model.cut(3))
    np.testing.assert_array_equal(on_dask.to_linkage(), model.to_linkage())


def test_a_categorical_frame_keeps_its_levels_and_reports(client):
    frame = fixtures.categorical_frame(2000, 9)
    model = vorn.DivisiveTree(max_depth=3).fit(frame)
    with dask.config.set({_dask_growth.NODE_ROWS: 400}):
        on_dask = vorn.DivisiveTree(max_depth=3).fit(dd.from_pandas(frame, npartitions=4, sort=False))
    assert on_dask.categories_ == model.categories_
    np.testing.assert_array_equal(on_dask.labels_.compute(), model.labels_)
    for a, b in zip(on_dask._summary.level_counts, model._summary.level_counts):
        np.testing.assert_array_equal(a, b)
    pd.testing.assert_frame_equal(on_dask.cluster_profiles(3).to_frame(), model.cluster_profiles(3).to_frame())


def test_a_mixed_frame_with_missing_values_labels_predicts_and_reports_as_in_memory(client):
    frame = with_missing(fixtures.mixed_frame(2000, 9), 0.1, 10, empty_rows=5)
    settings = dict(max_depth=3, n_clusters=6, scale=True)
    model = vorn.DivisiveTree(**settings).fit(frame)
    on_dask = vorn.DivisiveTree(**settings).fit(dd.from_pandas(frame, npartitions=4, sort=False))
    assert on_dask.criterion_ == "mixed" and on_dask.categories_ == model.categories_
    # Rows missing a split's variable go by its surrogates, in fit and predict alike.
    np.testing.assert_array_equal(on_dask.labels_.compute(), model.labels_)
    new = with_missing(fixtures.mixed_frame(600, 11), 0.2, 12, empty_rows=3)
    np.testing.assert_array_equal(on_dask.predict(dd.from_pandas(new, npartitions=3, sort=False)).compute(),
                                  model.predict(new))
    assert (on_dask.variable_weights_.view(np.uint64) == model.variable_weights_.view(np.uint64)).all()
    for a, b in ((on_dask._summary.mean, model._summary.mean), (on_dask._summary.m2, model._summary.m2),
                 (on_dask._summary.observed, model._summary.observed)):
        np.testing.assert_array_equal(a, b)
    for a, b in zip(on_dask._summary.level_counts, model._summary.level_counts):
        assert (a is None and b is None) or (a == b).all()
    pd.testing.assert_frame_equal(on_dask.rules(), model.rules())
    pd.testing.assert_frame_equal(on_dask.cluster_profiles().to_frame(), model.cluster_profiles().to_frame())


def test_refusals_are_the_one_machine_readers_or_name_what_a_cluster_does_not_take(client):
    X = fixtures.normal(500, 3, 10)
    X[321, 2] = np.inf
    with pytest.raises(ValueError) as on_dask:
        vorn.DivisiveTree().fit(da.from_array(X, chunks=(100, 3)))
    with pytest.raises(ValueError) as in_memory:
        vorn.DivisiveTree().fit(X)
    assert str(on_dask.value) == str(in_memory.value)
    assert "row 321" in str(on_dask.value)
    X[321, 2] = np.nan
    codes = np.ones((50, 2))
    codes[7, 1] = 2.5
    with pytest.raises(ValueError, match="2.5"):
        vorn.DivisiveTree(criterion="categorical").fit(da.from_array(codes, chunks=(20, 2)))
    with pytest.raises(TypeError, match="complex|dtype"):
        vorn.DivisiveTree().fit(da.from_array(np.ones((10, 2), dtype=np.complex128)))
    # A root too large for one worker is searched across the cluster for
    # complete tables of one kind only: the refusal names the rows it needs.
    mixed = pd.DataFrame({"x": np.arange(40.0), "g": pd.Categorical(["a", "b"] * 20)})
    with dask.config.set({_dask_growth.NODE_ROWS: 30}):
        for model, data, kind in ((vorn.DivisiveTree(), dd.from_pandas(mixed, npartitions=2, sort=False), "mixed"),
                                  (vorn.DivisiveTree(variable_weights=[1.0, 2.0]), da.from_array(X[:40, :2]),
                                   "mixed"),
                                  (vorn.DivisiveTree(), da.from_array(X[300:340], chunks=(20, 3)), "missing")):
            with pytest.raises(ClusterError, match=f"node 0 .* holds 40 rows.* 'vorn.node-rows' is 30.*{kind}.*"
                                                   "Raise 'vorn.node-rows' to at least 40"):
                model.fit(data)
        with pytest.raises(ValueError, match="variable_weights must hold one weight per feature"):
            vorn.DivisiveTree(variable_weights=[1.0]).fit(dd.from_pandas(mixed, npartitions=2, sort=False))
    with dask.config.set({_dask_growth.NODE_ROWS: 0}):
        with pytest.raises(ValueError, match="node-rows"):
            vorn.DivisiveTree().fit(da.from_array(X[:100], chunks=(50, 3)))


def test_a_wait_ends_when_no_task_finishes_for_the_stall_timeout(client):
    with dask.config.set({"vorn.stall-timeout": 0.5}):
        calls = Calls(client)
    started = time.monotonic()
    with pytest.raises(ClusterError, match="no task finished for 0.5 s"):
        calls.gather([client.submit(time.sleep, 30, pure=False)], "sleeping")
    assert time.monotonic() - started < 5


def test_without_a_client_the_fit_says_what_it_needs():
    script = ("import dask.array as da, vorn\n"
              "try:\n"
              "    vorn.DivisiveTree().fit(da.ones((10, 2)))\n"
              "except ValueError as e:\n"
              "    print(e)\n")
    import subprocess
    import sys

    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert "distributed.Client" in out.stdout, out.stderr
