"""The same trees from R and from Python: each shared fixture is grown by the
R package (grow_tree) and by vorn.DivisiveTree, and every node's fields are
compared bit for bit, with each observation's leaf.

R is found through Rscript and the installed R package vorn (R_LIBS or
VORN_R_LIBS); without them the tests are skipped, unless VORN_REQUIRE_R=1
(the test command sets it), when they fail."""
import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import fixtures
import vorn

HERE = Path(__file__).resolve().parent
REPOSITORY = HERE.parent.parent


def r_environment():
    env = dict(os.environ)
    libs = env.get("VORN_R_LIBS") or str(REPOSITORY / "build" / "r" / "lib")
    env["R_LIBS"] = os.pathsep.join(filter(None, [libs, env.get("R_LIBS")]))
    return env


def r_available():
    if shutil.which("Rscript") is None:
        return False
    found = subprocess.run(["Rscript", "-e", "quit(status = !requireNamespace('vorn', quietly = TRUE))"],
                           env=r_environment(), capture_output=True)
    return found.returncode == 0


if not r_available():
    if os.environ.get("VORN_REQUIRE_R") == "1":
        raise RuntimeError("Rscript with the R package vorn is needed (VORN_REQUIRE_R=1): "
                           "scripts/build_r_package.sh installs it into build/r/lib")
    pytest.skip("Rscript or the R package vorn is not available", allow_module_level=True)


def r_kind(column):
    if isinstance(column.dtype, pd.CategoricalDtype):
        return "ordered" if column.dtype.ordered else "factor", [str(c) for c in column.dtype.categories]
    if column.dtype == bool:
        return "logical", []
    return "numeric", []


def grow_in_r(frame, settings, directory):
    """Writes the fixture, grows its tree in R and reads the frame back."""
    codes = np.empty(frame.shape, order="F")
    lines = []
    for j, name in enumerate(frame.columns):
        column = frame[name]
        kind, levels = r_kind(column)
        if kind in ("factor", "ordered"):
            level = column.cat.codes.to_numpy()
            codes[:, j] = np.where(level < 0, np.nan, level + 1.0)  # NaN: a missing level
        elif kind == "logical":
            codes[:, j] = column.to_numpy().astype(float) + 1
        else:
            codes[:, j] = column.to_numpy(dtype=float)
        lines.append("\t".join([name, kind] + levels))
    directory.mkdir()
    codes.ravel(order="F").astype("<f8").tofile(directory / "data.bin")
    (directory / "columns.txt").write_text("\n".join(lines) + "\n")
    (directory / "settings.txt").write_text("".join(f"{k} {v}\n" for k, v in settings.items()))
    run = subprocess.run(["Rscript", str(HERE / "r_trees.R"), str(directory)], env=r_environment(),
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    raw = np.fromfile(directory / "frame.bin", dtype="<f8")
    m = int(raw[0])
    fields = ["parent", "depth", "n", "criterion", "node_criterion", "variable", "threshold",
              "cutpoint", "inclusive", "split_criterion", "left", "right"]
    frame_r = {f: raw[1 + i * m: 1 + (i + 1) * m] for i, f in enumerate(fields)}
    rest, levels = raw[1 + len(fields) * m:], []
    for _ in range(m):
        count = int(rest[0])
        levels.append(rest[1:1 + count].astype(int))
        rest = rest[1 + count:]
    frame_r["left_levels"] = levels
    frame_r["where"] = np.fromfile(directory / "where.bin", dtype="<f8")
    frame_r["variable_weights"] = np.fromfile(directory / "weights.bin", dtype="<f8")
    return frame_r


def bits(values):
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64)


def assert_same_tree(model, frame, r):
    tree = model.tree_
    m = tree.node_count
    assert r["n"].size == m
    inner = ~tree.is_leaf
    cut = inner & ~tree.subset_split
    np.testing.assert_array_equal(tree.parent + 1, r["parent"])
    np.testing.assert_array_equal(tree.depth, r["depth"])
    np.testing.assert_array_equal(tree.n_node_samples, r["n"])
    np.testing.assert_array_equal(bits(tree.criterion), bits(r["criterion"]))
    np.testing.assert_array_equal(bits(tree.node_criterion), bits(r["node_criterion"]))
    np.testing.assert_array_equal(np.isnan(r["left"]), ~inner)
    np.testing.assert_array_equal(tree.children_left[inner] + 1, r["left"][inner])
    np.testing.assert_array_equal(tree.children_right[inner] + 1, r["right"][inner])
    np.testing.assert_array_equal(tree.feature[inner] + 1, r["variable"][inner])
    np.testing.assert_array_equal(bits(tree.split_criterion[inner]), bits(r["split_criterion"][inner]))
    np.testing.assert_array_equal(bits(tree.threshold[cut]), bits(r["threshold"][cut]))
    np.testing.assert_array_equal(bits(tree.cutpoint[cut]), bits(r["cutpoint"][cut]))
    np.testing.assert_array_equal(tree.inclusive[cut], r["inclusive"][cut] == 1)
    assert np.isnan(r["cutpoint"][inner & tree.subset_split]).all()
    for node in range(m):
        np.testing.assert_array_equal(tree.left_levels[node] + 1, r["left_levels"][node])
    leaf_number = np.cumsum(tree.is_leaf)[model.apply(frame)]
    np.testing.assert_array_equal(leaf_number, r["where"])
    np.testing.assert_array_equal(model.labels_ + 1, r["where"])
    np.testing.assert_array_equal(bits(model.variable_weights_), bits(r["variable_weights"]))


def numeric_frame(values):
    return pd.DataFrame(values, columns=[f"v{j}" for j in range(values.shape[1])])


def coded_frame(seed):
    """Category codes given as numbers (1..4), under the categorical criterion."""
    codes = np.random.default_rng(seed).integers(1, 5, size=(500, 4)).astype(float)
    codes[:, 1] = np.where(codes[:, 0] > 2, codes[:, 0], codes[:, 1])
    return numeric_frame(codes)


DEFAULTS = dict(criterion="continuous", min_size=5, max_depth=4, min_decrease=0.01, max_leaves=0,
                scale=False, factor_splits="subset")

CASES = {
    "normal": (lambda: numeric_frame(fixtures.normal(500, 6, 11)), {}),
    "blobs, scaled": (lambda: numeric_frame(fixtures.blobs(800, 4, 5, 12)[0] * [1, 10, 100, 1000]),
                      dict(scale=True, max_depth=5, min_decrease=0.001)),
    "tied values": (lambda: numeric_frame(fixtures.tied(600, 5, 13)),
                    dict(min_size=3, max_depth=6, min_decrease=0.0)),
    "best first": (lambda: numeric_frame(fixtures.normal(400, 3, 14)),
                   dict(max_leaves=9, max_depth=8, min_decrease=0.0)),
    "large offsets": (lambda: numeric_frame(fixtures.normal(300, 3, 15) * 1e6 + 1e8), {}),
    "factors by subsets": (lambda: fixtures.categorical_frame(700, 16),
                           dict(criterion="categorical", max_depth=5, min_decrease=0.0)),
    "factors by prefixes": (lambda: fixtures.categorical_frame(700, 17),
                            dict(criterion="categorical", factor_splits="prefix")),
    "factors by codes": (lambda: fixtures.categorical_frame(700, 18),
                         dict(criterion="categorical", factor_splits="order", min_size=10)),
    "codes as numbers": (lambda: coded_frame(19), dict(criterion="categorical", max_depth=3)),
    "missing values, scaled": (lambda: with_missing(numeric_frame(fixtures.blobs(700, 5, 4, 20)[0] * [1, 5, 1, 20, 1]),
                                                    0.15, 21), dict(scale=True, max_depth=5, min_decrease=0.0)),
    "missing values, a column mostly missing": (lambda: mostly_missing(numeric_frame(fixtures.normal(500, 4, 22)), 23),
                                                dict(min_size=3)),
    "missing factors": (lambda: with_missing(fixtures.categorical_frame(700, 24).drop(columns="flag"), 0.2, 25),
                        dict(criterion="categorical", max_depth=5, min_decrease=0.0)),
    "mixed, default weights": (lambda: fixtures.mixed_frame(700, 20),
                               dict(criterion="auto", max_depth=5, min_decrease=0.0)),
    "mixed, scaled, best first": (lambda: fixtures.mixed_frame(600, 21, spread=1e4),
                                  dict(criterion="mixed", scale=True, max_leaves=10, max_depth=8,
                                       min_decrease=0.0)),
    "mixed, given weights": (lambda: fixtures.mixed_frame(500, 22),
                             dict(criterion="auto", variable_weights=[2.0, 0.0, 1.0, 0.5, 3.0, 1.0, 0.25],
                                  min_size=3, max_depth=5, min_decrease=0.0)),
    "mixed by prefixes": (lambda: fixtures.mixed_frame(600, 23),
                          dict(criterion="mixed", factor_splits="prefix", max_depth=4)),
    "mixed by codes": (lambda: fixtures.mixed_frame(600, 24),
                       dict(criterion="mixed", factor_splits="order", max_depth=4)),
    "mixed with missing values": (lambda: with_missing(fixtures.mixed_frame(700, 26).drop(columns="flag"), 0.1, 27),
                                  dict(criterion="auto", scale=True, max_depth=5, min_decrease=0.0)),
}


def with_missing(frame, rate, seed):
    """The frame with each cell missing (NaN, or no level) with probability `rate`."""
    rng = np.random.default_rng(seed)
    out = frame.copy()
    for name in out.columns:
        out.loc[rng.random(len(out)) < rate, name] = np.nan
    return out


def mostly_missing(frame, seed):
    out = with_missing(frame, 0.05, seed)
    out.loc[np.random.default_rng(seed + 1).random(len(out)) < 0.9, out.columns[0]] = np.nan
    return out


@pytest.mark.parametrize("case", list(CASES))
def test_every_node_has_r_bits(case, tmp_path):
    make, changes = CASES[case]
    frame = make()
    settings = {**DEFAULTS, **changes}
    weights = settings.pop("variable_weights", None)
    r = grow_in_r(frame, {**settings, "max_leaves": settings["max_leaves"], "threads": 2,
                          "variable_weights": "none" if weights is None else ",".join(map(repr, weights))},
                  tmp_path / "case")
    model = vorn.DivisiveTree(criterion=settings["criterion"], min_size=settings["min_size"],
                              max_depth=settings["max_depth"], min_decrease=settings["min_decrease"],
                              max_leaves=settings["max_leaves"] or None, scale=settings["scale"],
                              factor_splits=settings["factor_splits"], threads=3,
                              variable_weights=weights)
    model.fit(frame)
    assert model.tree_.n_leaves > 2, "a fixture should grow a tree worth comparing"
    assert_same_tree(model, frame, r)
