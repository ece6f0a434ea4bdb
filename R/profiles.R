# What the clusters of a cut look like: per cluster its size, the mean and
# standard deviation of each continuous variable (in the data's own units),
# and for each categorical variable its modal level and level shares.
cluster_profiles <- function(tree, k = NULL) {
  check_tree(tree)
  k <- if (is.null(k)) leaf_count(tree) else check_whole(k, "k", 1L, leaf_count(tree))
  cluster <- factor(cluster_of_nodes(tree, k)[row_leaves(tree)], seq_len(k))
  size <- tabulate(cluster, k)
  values <- profile_values(tree)
  categorical <- tree$criterion == "categorical"
  profile <- list(k = k, size = stats::setNames(size, seq_len(k)), means = NULL,
                  sds = NULL, shares = NULL, modal = NULL)
  if (!categorical) {
    profile$means <- apply(values, 2, function(v) tapply(v, cluster, mean))
    profile$sds <- apply(values, 2, function(v) tapply(v, cluster, stats::sd))
    dim(profile$means) <- dim(profile$sds) <- c(k, ncol(values))
    dimnames(profile$means) <- dimnames(profile$sds) <- list(seq_len(k), tree$names)
  } else {
    profile$shares <- lapply(seq_len(ncol(values)), function(j)
      level_shares(values[, j], tree$levels[[j]], cluster))
    names(profile$shares) <- tree$names
    profile$modal <- vapply(profile$shares, function(s)
      colnames(s)[max.col(s, ties.method = "first")], character(k))
    dim(profile$modal) <- c(k, length(tree$names))
    dimnames(profile$modal) <- list(seq_len(k), tree$names)
  }
  structure(profile, class = "vorn_profiles")
}

# The tree's data in the user's units (standardisation undone).
profile_values <- function(tree) {
  values <- tree$data
  if (!is.null(tree$scaling))
    values <- values * rep(tree$scaling$scale, each = nrow(values)) +
      rep(tree$scaling$center, each = nrow(values))
  values
}

# Shares of each level within each cluster (rows clusters, columns levels).
# Numeric codes stand for themselves as levels.
level_shares <- function(codes, levels, cluster) {
  if (is.null(levels)) {
    present <- present_codes(codes)
    f <- factor(codes, present, as.character(present))
  } else {
    f <- factor(levels[codes], levels)
  }
  counts <- unclass(table(cluster, f))
  shares <- counts / pmax(rowSums(counts), 1)
  dimnames(shares) <- list(levels(cluster), levels(f))
  shares
}

print.vorn_profiles <- function(x, digits = 3L, ...) {
  cat(sprintf("Profiles of %d cluster%s\n", x$k, if (x$k > 1L) "s" else ""))
  cat("size:\n")
  print(x$size)
  if (!is.null(x$means)) {
    cat("\nmean (standard deviation) of each variable:\n")
    each <- function(v) vapply(v, format, "", digits = digits)
    cells <- matrix(sprintf("%s (%s)", each(x$means), each(x$sds)), nrow(x$means),
                    dimnames = dimnames(x$means))
    print(noquote(cells), right = TRUE)
  }
  if (!is.null(x$shares)) {
    cat("\nmodal level (its share) of each variable:\n")
    top <- vapply(x$shares, function(s) apply(s, 1, max), numeric(x$k))
    dim(top) <- dim(x$modal)
    cells <- matrix(sprintf("%s (%.0f%%)", x$modal, 100 * top), nrow(x$modal),
                    dimnames = dimnames(x$modal))
    print(noquote(cells), right = TRUE)
    for (name in names(x$shares)) {
      cat(sprintf("\nlevel shares of %s:\n", name))
      print(round(x$shares[[name]], digits))
    }
  }
  invisible(x)
}
