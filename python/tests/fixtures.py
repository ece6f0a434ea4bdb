"""Seeded data families shared by the tests."""
import numpy as np
import pandas as pd


def normal(n, p, seed):
    return np.random.default_rng(seed).standard_normal((n, p))


def blobs(n, p, groups, seed, spread=0.6):
    """Gaussian groups around random centres, with the group of each row."""
    rng = np.random.default_rng(seed)
    centres = rng.uniform(-4, 4, size=(groups, p))
    group = rng.integers(0, groups, size=n)
    return centres[group] + spread * rng.standard_normal((n, p)), group


def tied(n, p, seed):
    """Few distinct values per column, so that cuts and criteria tie often."""
    rng = np.random.default_rng(seed)
    return rng.integers(0, 4, size=(n, p)).astype(np.float64)


def categorical_frame(n, seed):
    """Unordered, ordered and boolean categorical columns and string labels."""
    rng = np.random.default_rng(seed)
    hidden = rng.integers(0, 3, size=n)
    colour = np.array(["red", "green", "blue", "amber", "violet"])
    size = np.array(["S", "M", "L", "XL"])
    noise = rng.random(n)
    return pd.DataFrame({
        "colour": pd.Categorical(colour[np.where(noise < 0.7, hidden, rng.integers(0, 5, n))],
                                 categories=list(colour)),
        "size": pd.Categorical(size[np.where(rng.random(n) < 0.6, hidden, rng.integers(0, 4, n))],
                               categories=list(size), ordered=True),
        "flag": np.where(rng.random(n) < 0.8, hidden == 1, rng.random(n) < 0.5),
        "shape": pd.Categorical(np.array(["round", "square", "star"])[rng.integers(0, 3, n)],
                                categories=["round", "square", "star"]),
    })


def mixed_frame(n, seed, spread=1.0):
    """Numbers beside the categorical columns of categorical_frame, with a
    hidden group behind both kinds; `spread` sets the numbers' units."""
    rng = np.random.default_rng(seed + 1000)
    frame = categorical_frame(n, seed)
    hidden = frame["colour"].cat.codes.to_numpy() % 3
    frame.insert(0, "height", (hidden + rng.standard_normal(n)) * spread)
    frame.insert(2, "income", np.round(rng.gamma(2.0 + hidden, 10.0, n), 1) * 1000)
    frame["score"] = rng.integers(0, 6, n).astype(np.float64)
    return frame
