"""Hostile input, generated at random from a seed: every table is either
grown (and then its own rows are predicted into their clusters) or refused
with a ValueError or TypeError; nothing else escapes, nothing crashes."""
import warnings

import numpy as np
import pandas as pd
import pytest

import vorn

VALUES = [0.0, -0.0, 1.0, -1.0, 1e-310, 5e-324, 1e300, -1e300, 1.7976931348623157e308, np.nan, np.inf,
          -np.inf, 3, True, False, "a", "", "b", None, pd.NA, b"x", 2**70, 1 + 2j, {"k": 1}, [1]]


def column(rng, n):
    shape = rng.choice(7, p=[0.3, 0.15, 0.1, 0.15, 0.1, 0.1, 0.1])
    if shape == 0:
        return rng.standard_normal(n) * 10.0 ** rng.integers(-300, 300)
    if shape == 1:
        return rng.integers(-3, 4, n)
    if shape == 2:
        return rng.random(n) < 0.5
    if shape == 3:
        return pd.Categorical(rng.choice(["x", "y", "z"], n), ordered=bool(rng.integers(0, 2)))
    if shape == 4:
        return rng.choice(["p", "q", "r", "s"], n).astype(object)
    if shape == 5:
        values = rng.standard_normal(n)
        if n:
            values[rng.integers(0, n)] = rng.choice([np.nan, np.inf, -np.inf, 1e308])
        return values
    out = np.array([VALUES[i] for i in rng.integers(0, len(VALUES), n)], dtype=object)
    return out


@pytest.mark.parametrize("seed", range(300))
def test_random_tables_are_grown_or_refused_cleanly(seed):
    rng = np.random.default_rng(seed)
    n, p = int(rng.integers(0, 60)), int(rng.choice(5, p=[0.05, 0.35, 0.3, 0.2, 0.1]))
    frame = pd.DataFrame({f"c{j}": column(rng, n) for j in range(p)}) if p else pd.DataFrame(index=range(n))
    X = frame if rng.random() < 0.7 else frame.to_numpy()
    settings = dict(criterion=str(rng.choice(["auto", "continuous", "categorical"])), min_size=2,
                    max_depth=int(rng.integers(0, 5)), min_decrease=0.0,
                    scale=bool(rng.random() < 0.3), threads=int(rng.integers(1, 4)))
    model = vorn.DivisiveTree(**settings)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)  # scikit-learn's feature-name notes
        try:
            model.fit(X)
        except (ValueError, TypeError):
            return
        np.testing.assert_array_equal(model.predict(X), model.labels_)
    assert model.labels_.shape == (n,)
    model.rules()
    model.export_text()
    model.cluster_profiles()
    model.partition_table()
