"""The Python package's cost over the tree engine's own time, beside
scikit-learn's nearest tools, and the adjusted Rand index of each against
the true groups of scikit-learn's bundled data sets.

    build/venv/bin/python bench/python_tree_timing.py [--sizes 10000,100000,1000000]

Timing: n x 10 standard normal values, depth 4 (min_size 5, min_decrease 0,
so every tree has 16 leaves). "engine" is the engine's call alone on the
column-major matrix; "fit, F" and "fit, C" are DivisiveTree.fit on the same
values in column-major and row-major order (the latter transposed once);
a fit's overhead is its time beyond its own engine call, over that call
(so that the engine's run-to-run variation on a shared machine does not
enter it). Each figure is the median of --repeats runs. scikit-learn: DecisionTreeRegressor(max_depth=4,
min_samples_leaf=5).fit(X, X) and BisectingKMeans(n_clusters=16), with
their thread pools (OpenMP, BLAS) held to the same number of threads.
"""
import argparse
import os
import time

import numpy as np
from threadpoolctl import threadpool_limits
from sklearn.cluster import BisectingKMeans
from sklearn.datasets import load_breast_cancer, load_digits, load_iris, load_wine
from sklearn.metrics import adjusted_rand_score
from sklearn.preprocessing import StandardScaler
from sklearn.tree import DecisionTreeRegressor

import vorn
from vorn import _engine


def median(repeats, run):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return float(np.median(times))


class EngineClock:
    """Times each call of the engine made inside a fit, so that a fit's
    overhead is measured against its own engine call."""

    def __init__(self):
        self.grow = _engine.grow_tree
        self.seconds = 0.0

    def __call__(self, *args):
        start = time.perf_counter()
        try:
            return self.grow(*args)
        finally:
            self.seconds = time.perf_counter() - start


def fit_overhead(repeats, X, settings):
    """The median of fit time and of (fit - its engine call) / engine call."""
    clock = EngineClock()
    _engine.grow_tree = clock
    try:
        fits, shares = [], []
        for _ in range(repeats):
            start = time.perf_counter()
            vorn.DivisiveTree(**settings).fit(X)
            fit = time.perf_counter() - start
            fits.append(fit)
            shares.append((fit - clock.seconds) / clock.seconds)
    finally:
        _engine.grow_tree = clock.grow
    return float(np.median(fits)), float(np.median(shares))


def timing(sizes, repeats, threads):
    print(f"threads: {threads}; medians of {repeats} runs; load average before: {os.getloadavg()[0]:.1f}")
    print("| n | engine alone (s) | fit, F (s) | overhead, F | fit, C (s) | overhead, C | "
          "DecisionTreeRegressor (s) | BisectingKMeans (s) |")
    print("|---|---|---|---|---|---|---|---|")
    for n in sizes:
        X = np.random.default_rng(n).standard_normal((n, 10))
        F = np.asfortranarray(X)
        settings = dict(max_depth=4, min_size=5, min_decrease=0.0, threads=threads)
        none = np.zeros(0, np.int32)
        engine = median(repeats, lambda: _engine.grow_tree(F, _engine.CRITERION_CONTINUOUS, 0, none, 5, 4,
                                                           0.0, 0, threads, None))
        fit_f, share_f = fit_overhead(repeats, F, settings)
        fit_c, share_c = fit_overhead(repeats, X, settings)
        few = max(1, repeats // 3)
        regressor = median(few, lambda: DecisionTreeRegressor(max_depth=4, min_samples_leaf=5).fit(X, X))
        bisecting = median(few, lambda: BisectingKMeans(n_clusters=16, random_state=0).fit(X))
        print(f"| {n:.0e} | {engine:.4f} | {fit_f:.4f} | {100 * share_f:.1f} % | "
              f"{fit_c:.4f} | {100 * share_c:.1f} % | {regressor:.3f} | {bisecting:.3f} |")


def agreement(threads):
    print("\nAdjusted Rand index against the true groups (standardised data, k = the number of groups;"
          " vorn: cut(k) of a depth-4 tree, DecisionTreeRegressor: max_leaf_nodes=k):")
    print("| data | n x p | k | vorn | DecisionTreeRegressor(X, X) | BisectingKMeans |")
    print("|---|---|---|---|---|---|")
    for name, load in [("iris", load_iris), ("wine", load_wine), ("breast cancer", load_breast_cancer),
                       ("digits", load_digits)]:
        data = load()
        X = StandardScaler().fit_transform(data.data)
        k = np.unique(data.target).size
        tree = vorn.DivisiveTree(max_depth=4, min_decrease=0.0, threads=threads).fit(X)
        ours = adjusted_rand_score(data.target, tree.cut(min(k, tree.n_leaves_)))
        regressor = DecisionTreeRegressor(max_leaf_nodes=k, min_samples_leaf=5).fit(X, X)
        theirs = adjusted_rand_score(data.target, regressor.apply(X))
        bisecting = BisectingKMeans(n_clusters=k, random_state=0).fit(X)
        kmeans = adjusted_rand_score(data.target, bisecting.labels_)
        print(f"| {name} | {X.shape[0]} x {X.shape[1]} | {k} | {ours:.3f} | {theirs:.3f} | {kmeans:.3f} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--threads", type=int, default=vorn.default_threads())
    args = parser.parse_args()
    with threadpool_limits(args.threads):
        timing([int(s) for s in args.sizes.split(",")], args.repeats, args.threads)
        agreement(args.threads)


if __name__ == "__main__":
    main()
