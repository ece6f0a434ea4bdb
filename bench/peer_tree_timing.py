# The depth-4 tree at 10^6 x 50 normal values beside its peers, in one run on
# the same data: vorn's DivisiveTree (threads as given; with and without the
# surrogates a fit finds by default), scikit-learn's DecisionTreeRegressor
# fitted with y = X (one multi-output tree, one thread), and xgboost's
# histogram method (256 bins, one round of depth 4, y = X: one single-output
# tree per column) on the same threads.
# Usage: python bench/peer_tree_timing.py [threads] [n]
#   (a venv with vorn installed; Debian's python3-sklearn and python3-xgboost)
import sys
import time

import numpy as np

import vorn

threads = int(sys.argv[1]) if len(sys.argv) > 1 else 8
n = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
X = np.asfortranarray(np.random.default_rng(1).standard_normal((n, 50)))


def timed(label, fit, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        fit()
        times.append(time.perf_counter() - start)
    print("%-58s %8.2f s  (runs: %s)" % (label, float(np.median(times)),
                                         ", ".join("%.2f" % t for t in times)), flush=True)
    return float(np.median(times))


vorn_default = timed("vorn DivisiveTree, depth 4, %d threads" % threads,
                     lambda: vorn.DivisiveTree(max_depth=4, min_size=5, min_decrease=0,
                                               threads=threads).fit(X), 3)
vorn_bare = timed("vorn DivisiveTree, depth 4, max_surrogates=0, %d threads" % threads,
                  lambda: vorn.DivisiveTree(max_depth=4, min_size=5, min_decrease=0,
                                            max_surrogates=0, threads=threads).fit(X), 3)
try:
    import xgboost
    booster = timed("xgboost hist (256 bins), 1 round, depth 4, y = X, %d threads" % threads,
                    lambda: xgboost.XGBRegressor(tree_method="hist", max_bin=256, max_depth=4,
                                                 n_estimators=1, n_jobs=threads).fit(X, X), 3)
    print("booster / vorn: %.2f" % (booster / vorn_default))
except ImportError:
    print("xgboost: not installed")
from sklearn.tree import DecisionTreeRegressor
peer = timed("scikit-learn DecisionTreeRegressor(max_depth=4, min_samples_leaf=5), y = X",
             lambda: DecisionTreeRegressor(max_depth=4, min_samples_leaf=5).fit(X, X), 1)
print("peer / vorn: %.1f (default), %.1f (max_surrogates=0)" % (peer / vorn_default, peer / vorn_bare))
