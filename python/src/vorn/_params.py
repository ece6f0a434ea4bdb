"""Checks of the estimator's parameters. Each failure names the parameter,
the value it got and what it takes; a wrong kind of value is a TypeError, a
value out of range a ValueError."""
import numbers

import numpy as np

INT32_MAX = 2**31 - 1

CRITERIA = ("auto", "continuous", "categorical", "mixed")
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


def variable_weights(value, names):
    """One weight per variable, finite and >= 0, as float64 in the
    variables' order: a sequence (or array) in that order, or a mapping (a
    dict, a pandas Series) from every variable's name to its weight. None
    stays None (the default weights)."""
    if value is None:
        return None
    if hasattr(value, "keys") and hasattr(value, "__getitem__"):
        given = [str(key) for key in value.keys()]
        unknown = [key for key in given if key not in names]
        if unknown:
            raise ValueError(f"variable_weights names {', '.join(repr(u) for u in unknown)}, not among "
                             f"the features ({', '.join(repr(n) for n in names)})")
        absent = [name for name in names if name not in given]
        if absent:
            raise ValueError(f"variable_weights gives no weight to {', '.join(repr(a) for a in absent)}: "
                             "name every feature, or give one weight per feature in their order "
                             "(0 leaves a feature out of the criterion)")
        by_name = {str(key): value[key] for key in value.keys()}
        value = [by_name[name] for name in names]
    if isinstance(value, (str, bytes)) or np.ndim(value) != 1:
        raise TypeError(f"variable_weights must be one number per feature (a sequence or a mapping "
                        f"from feature names); got {value!r}")
    entries = list(value)
    if len(entries) != len(names):
        raise ValueError(f"variable_weights must hold one weight per feature: {len(names)} features, "
                         f"{len(entries)} weights")
    weights = np.empty(len(names))
    for j, (name, w) in enumerate(zip(names, entries)):
        if isinstance(w, (bool, np.bool_)) or not isinstance(w, numbers.Real):
            raise TypeError(f"variable_weights must be numbers: feature '{name}' has {w!r}")
        weights[j] = float(w)
        if not np.isfinite(weights[j]) or weights[j] < 0:
            raise ValueError(f"variable_weights must be finite and 0 or more: feature '{name}' has {w!r}")
    return weights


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
