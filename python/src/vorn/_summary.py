"""What the reports need of the training data, kept per leaf at fit time so
that the estimator holds no copy of the data: each leaf's size and, per
variable, its mean and sum of squared deviations (continuous, in the data's
own units) or its count of every level code (categorical)."""
import numpy as np

from . import _engine


class LeafSummary:
    """Per leaf (leaves numbered 0.. from left to right): `count`; where a
    variable is continuous, over each variable's observed values, their
    number `observed`, `mean` and `m2` (leaves x variables; every variable's
    moments are kept once one is continuous); for each categorical variable
    `level_counts[j]` (leaves x codes, code c in column c - 1; missing codes
    not counted; None for a continuous variable)."""

    __slots__ = ("count", "observed", "mean", "m2", "level_counts")

    def __init__(self, count, observed=None, mean=None, m2=None, level_counts=None):
        self.count, self.observed, self.mean, self.m2 = count, observed, mean, m2
        self.level_counts = level_counts

    def __getstate__(self):
        return {name: getattr(self, name) for name in self.__slots__}

    def __setstate__(self, state):
        for name, value in state.items():
            setattr(self, name, value)


def leaf_summary(data, leaf_index, leaves, codes_per_column, threads):
    """`leaf_index` gives each row's leaf as 0..leaves-1; `codes_per_column`
    the number of codes of each categorical column, None for a continuous
    one."""
    if all(m is None for m in codes_per_column):
        count, observed, mean, m2 = _engine.leaf_moments(data, leaf_index, leaves, threads)
        return LeafSummary(count, observed, mean, m2)
    summary = LeafSummary(np.bincount(leaf_index, minlength=leaves).astype(np.int64))
    if any(m is None for m in codes_per_column):
        _, summary.observed, summary.mean, summary.m2 = _engine.leaf_moments(data, leaf_index, leaves, threads)
    level_counts = []
    for j, m in enumerate(codes_per_column):
        if m is None:
            level_counts.append(None)
            continue
        present = ~np.isnan(data[:, j])
        cell = leaf_index[present].astype(np.int64) * m + (data[present, j].astype(np.int64) - 1)
        level_counts.append(np.bincount(cell, minlength=leaves * m).reshape(leaves, m).astype(np.int64))
    summary.level_counts = level_counts
    return summary


def combined_moments(summary, members):
    """Size, means and standard deviations of the union of leaves `members`:
    the leaves' moments pooled (sums of squares about the pooled mean), each
    variable over its observed values (NaN where it has none, or one for the
    deviation)."""
    n = int(summary.count[members].sum())
    counts = summary.observed[members]
    seen = counts.sum(axis=0)
    with np.errstate(invalid="ignore", divide="ignore"):
        mean = (counts * summary.mean[members]).sum(axis=0) / seen
        m2 = (summary.m2[members] + counts * (summary.mean[members] - mean) ** 2).sum(axis=0)
        sd = np.where(seen > 1, np.sqrt(m2 / np.maximum(seen - 1, 1)), np.nan)
    return n, mean, sd
