"""Checks of the estimator's parameters. Each failure names the parameter,
the value it got and what it takes; a wrong kind of value is a TypeError, a
value out of range a ValueError."""
import numbers

import numpy as np

INT32_MAX = 2**31 - 1

CRITERIA = ("auto", "continuous", "categorical")
# How an unordered factor is split under the categorical criterion: by
# every subset of the levels present up to 16 of them, by cuts along the
# level codes, or by the prefixes of one ordering of the levels.
FACTOR_SPLITS = ("subset", "order", "prefix")


def whole(value, name, lower, none_means=None):
    """A whole number >= lower (None allowed when none_means is given)."""
    if value is None and none_means is not None:
        return none_means
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        accepted = "a whole number" + (" or None" if none_means is not None else "")
        raise TypeError(f"{name} must be {accepted}; got {value!r} ({type(value).__name__})")
    value = int(value)
    if value < lower or value > INT32_MAX:
        raise ValueError(f"{name} must be a whole number in {lower}..{INT32_MAX}; got {value}")
    return value


def fraction(value, name):
    """A real number in [0, 1]."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number between 0 and 1; got {value!r} ({type(value).__name__})")
    value = float(value)
    if not 0.0 <= value <= 1.0:
        raise ValueError(f"{name} must lie between 0 and 1; got {value!r}")
    return value


def flag(value, name):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False; got {value!r} ({type(value).__name__})")
    return bool(value)


def choice(value, name, choices):
    if not isinstance(value, str) or value not in choices:
        listed = ", ".join(repr(c) for c in choices)
        raise ValueError(f"{name} must be one of {listed}; got {value!r}")
    return value


def default_threads():
    """The CPUs this process may run on (its CPU affinity, as
    os.sched_getaffinity gives it), at least 1: the engine's own count."""
    from . import _engine

    return int(_engine.available_processors())


def tree_settings(estimator):
    """The engine's settings from the estimator's parameters, checked."""
    return {
        "criterion": choice(estimator.criterion, "criterion", CRITERIA),
        "n_clusters": whole(estimator.n_clusters, "n_clusters", 1, none_means=0),
        "max_leaves": whole(estimator.max_leaves, "max_leaves", 1, none_means=0),
        "max_depth": whole(estimator.max_depth, "max_depth", 0, none_means=INT32_MAX),
        "min_size": whole(estimator.min_size, "min_size", 2),
        "min_decrease": fraction(estimator.min_decrease, "min_decrease"),
        "scale": flag(estimator.scale, "scale"),
        "factor_splits": choice(estimator.factor_splits, "factor_splits", FACTOR_SPLITS),
        "verbose": (int(estimator.verbose) if isinstance(estimator.verbose, (bool, np.bool_))
                    else whole(estimator.verbose, "verbose", 0)),
        "threads": (default_threads() if estimator.threads is None
                    else whole(estimator.threads, "threads", 1)),
        "max_surrogates": whole(estimator.max_surrogates, "max_surrogates", 0),
    }
