"""A tree grown across a Dask LocalCluster against the one-machine engine on
the same threads, in the same run, and each worker's peak memory against
its share of the data.

    build/bench/venv/bin/python bench/dask_tree_timing.py [--sizes 1000000,3000000,10000000]

n x 10 standard normal values rounded to 3 decimals (so with ties), depth 4
(min_size 5, min_decrease 0). The cluster: --workers worker processes of one
thread each on the loopback address, each limited to a quarter of the
machine's memory (--memory), no spilling. The engine runs in this process on
as many threads as the cluster has. For each n:

  - "engine": the one-machine engine's call on the data in memory;
  - "as memory allows": DivisiveTree.fit on the persisted Dask array, each
    node that fits one worker's memory grown there (here the root already
    fits: the data is gathered on one worker and grown by the engine there);
  - "top levels across": the same fit with nodes of more than n / 16 rows
    searched across the workers (vorn.node-rows), so that the root and the
    levels below it are searched in pieces, the rest handed off.

Each fit's tree is checked against the engine's, bit for bit. The
coordinator's CPU time is this process's (the client, which runs the
filter's bookkeeping and schedules every task) during the fit across; the
filter's rounds are the most a level took; the cuts scored literally are
summed over the nodes searched across. Peak memory:
each worker process's resident high-water mark (VmHWM, reset before each
fit through /proc/self/clear_refs), against the bytes of the data's pieces
it holds. Times are wall-clock seconds of one run each, on a shared machine.
"""
import argparse
import os
import time

import numpy as np


def reset_peak():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def peak_bytes():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def machine_bytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                return int(line.split()[1]) * 1024
    return 0


def same_tree(a, b):
    for name in ("n", "variable", "threshold", "split_criterion", "criterion", "left_size", "left",
                 "surrogate_offsets", "surrogate_variable", "surrogate_threshold", "surrogate_agreeing"):
        x, y = np.asarray(a[name]), np.asarray(b[name])
        if x.shape != y.shape:
            return False
        if x.dtype.kind == "f":
            if not (x.view(np.uint64) == y.view(np.uint64)).all():
                return False
        elif not (x == y).all():
            return False
    return True


def held_bytes(dask_worker):
    """The bytes of the arrays a worker holds (before a fit: its pieces of the data)."""
    return sum(getattr(v, "nbytes", 0) for v in dask_worker.data.values())


class StepClock:
    """Wall time spent waiting in each step of a fit (the `what` of the fit's
    gathers and pipelines), the coordinator's work between waits apart."""

    def __init__(self, calls_class):
        self.cls, self.seconds = calls_class, {}
        self.gather, self.pipeline = calls_class.gather, calls_class.pipeline
        clock = self

        def gather(calls, futures, what):
            start = time.perf_counter()
            try:
                return clock.gather(calls, futures, what)
            finally:
                clock.add(what, time.perf_counter() - start)

        def pipeline(calls, steps, limit, what):
            start = time.perf_counter()
            try:
                return clock.pipeline(calls, steps, limit, what)
            finally:
                clock.add(what, time.perf_counter() - start)

        self.submit, self.tasks = calls_class.submit, 0

        def submit(calls, *args, **kwargs):
            clock.tasks += 1
            return clock.submit(calls, *args, **kwargs)

        calls_class.gather, calls_class.pipeline, calls_class.submit = gather, pipeline, submit
        if hasattr(calls_class, "each"):  # one task a piece, submitted together; a shared argument's task
            self.each, self.share = calls_class.each, calls_class.share

            def each(calls, *args, **kwargs):
                futures = clock.each(calls, *args, **kwargs)
                clock.tasks += len(futures)
                return futures

            def share(calls, value):
                clock.tasks += 1
                return clock.share(calls, value)

            calls_class.each, calls_class.share = each, share

    def add(self, what, seconds):
        self.seconds[what] = self.seconds.get(what, 0.0) + seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1000000,3000000,10000000")
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--memory", type=float, default=0.25, help="each worker's share of the machine's memory")
    parser.add_argument("--chunk", type=int, default=250_000, help="rows per piece of the Dask array")
    parser.add_argument("--surrogates", type=int, default=5, help="max_surrogates of the trees")
    args = parser.parse_args()

    import dask
    import dask.array as da
    import distributed
    import vorn
    from vorn import _dask, _dask_growth, _engine
    from vorn._estimator import variable_kinds
    from vorn._calls import Calls
    from vorn._params import tree_settings

    limit = int(args.memory * machine_bytes())
    config = {"distributed.worker.memory.target": False, "distributed.worker.memory.spill": False,
              "distributed.worker.memory.pause": False, "distributed.worker.memory.terminate": 0.95}
    with dask.config.set(config):
        cluster = distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                           host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                           worker_dashboard_address="127.0.0.1:0", memory_limit=limit)
    client = distributed.Client(cluster)
    threads = args.workers
    steps = StepClock(Calls)
    breakdown = []
    print(f"{args.workers} workers of 1 thread, each limited to {limit / 1e9:.1f} GB; the engine on {threads} "
          f"threads; max_surrogates={args.surrogates}; load average before: {os.getloadavg()[0]:.1f}")
    print("| n x p | engine (s) | as memory allows (s) | top levels across (s) | coordinator CPU, across (s) | "
          "nodes searched across | filter rounds (most) | cuts scored literally | share per worker (MB) | "
          "peak per worker, as memory allows (MB) | peak per worker, across (MB) |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    try:
        for n in (int(s) for s in args.sizes.split(",")):
            p = 10
            chunk = min(args.chunk, n)
            if n % chunk:
                raise SystemExit(f"n = {n} is not a multiple of --chunk {chunk}")

            def block(block_id, rows=chunk, seed=n):
                rng = np.random.default_rng([seed, block_id[0]])
                return np.round(rng.standard_normal((rows, p)), 3)

            X = da.map_blocks(block, chunks=((chunk,) * (n // chunk), (p,)), dtype=np.float64)
            X = X.persist()
            distributed.wait(X)
            held = client.run(held_bytes)
            model = vorn.DivisiveTree(max_depth=4, min_size=5, min_decrease=0.0, threads=threads,
                                      max_surrogates=args.surrogates)
            settings = tree_settings(model)
            data = np.asfortranarray(X.compute())
            none = np.zeros(0, np.int32)
            start = time.perf_counter()
            expected = _engine.grow_tree(data, _engine.CRITERION_CONTINUOUS, 0, none, none, np.zeros(0), 5, 4, 0.0, 0,
                                         threads, None, args.surrogates)
            engine = time.perf_counter() - start
            del data

            def timed_fit(node_rows):
                steps.seconds, steps.tasks = {}, 0
                client.run(reset_peak)
                with dask.config.set({_dask_growth.NODE_ROWS: node_rows}):
                    start, cpu = time.perf_counter(), time.process_time()
                    fitted = _dask.fit(model, X, settings, variable_kinds)
                    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
                peaks = client.run(peak_bytes)
                assert same_tree(expected, fitted.grown), f"n = {n}: the tree differs from the engine's"
                return seconds, cpu, peaks, fitted

            whole, _, whole_peaks, first = timed_fit(None)
            del first  # its futures would keep this size's pieces on the workers
            across, coordinator, across_peaks, fitted = timed_fit(n // 16)
            breakdown.append((n, dict(steps.seconds), steps.tasks))
            searched = len(fitted.stats)
            rounds = max(s["rounds"] for s in fitted.stats)
            scored = sum(s["scored"] for s in fitted.stats)
            share = " / ".join(f"{held.get(w, 0) / 1e6:.0f}" for w in sorted(whole_peaks))
            peak_whole = " / ".join(f"{whole_peaks[w] / 1e6:.0f}" for w in sorted(whole_peaks))
            peak_across = " / ".join(f"{across_peaks[w] / 1e6:.0f}" for w in sorted(across_peaks))
            print(f"| {n:.0e} x {p} | {engine:.2f} | {whole:.2f} | {across:.2f} | {coordinator:.1f} | {searched} | "
                  f"{rounds} | {scored} | {share} | {peak_whole} | {peak_across} |", flush=True)
            del X, fitted
            client.run(lambda: __import__("gc").collect())
        print("\nWall time of the fit across, by step (s); the rest is the coordinator's own work between waits:")
        for n, seconds, tasks in breakdown:
            print(f"- n = {n:.0e}, {tasks} tasks submitted: " +
                  "; ".join(f"{what}: {t:.1f}" for what, t in sorted(seconds.items())))
    finally:
        client.close()
        cluster.close()


if __name__ == "__main__":
    main()
