# A multi-output regression tree with y = X on 10^6 x 50 normal values, depth 4,
# for comparison with the tree engine (the engine table of docs/performance.md).
# /usr/bin/python3 bench/regression_tree_timing.py   (Debian's python3-sklearn)
import time

import numpy as np
from sklearn.tree import DecisionTreeRegressor

X = np.random.default_rng(1).standard_normal((1000000, 50))
start = time.perf_counter()
DecisionTreeRegressor(max_depth=4, min_samples_leaf=5).fit(X, X)
print("DecisionTreeRegressor depth 4: %.1f s" % (time.perf_counter() - start))
