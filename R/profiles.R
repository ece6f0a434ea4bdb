# What the clusters of a cut look like: per cluster its size and criterion,
# the mean and standard deviation of each continuous variable (in the data's
# own units), and for each categorical variable its modal level and level
# shares. Each variable is profiled by its own kind, so a tree may hold both.
cluster_profiles <- function(tree, k = NULL) {
  check_tree(tree)
  k <- if (is.null(k)) leaf_count(tree) else check_k(tree, k, several = FALSE)
  nodes <- cluster_nodes(tree, k)
  cluster <- factor(cluster_of_nodes(tree, k)[row_leaves(tree)], seq_len(k))
  values <- profile_values(tree)
  categorical <- variable_kinds(tree) == "categorical"
  profile <- list(k = k, size = stats::setNames(tabulate(cluster, k), seq_len(k)),
                  criterion = stats::setNames(tree$frame$criterion[nodes], seq_len(k)),
                  names = tree$names, categorical = categorical,
                  means = NULL, sds = NULL, shares = NULL, modal = NULL)
  continuous <- which(!categorical)
  if (length(continuous) > 0L) {
    by_cluster <- function(f) {
      m <- vapply(continuous, function(j) as.vector(tapply(values[, j], cluster, f)), numeric(k))
      dim(m) <- c(k, length(continuous))
      dimnames(m) <- list(seq_len(k), tree$names[continuous])
      m
    }
    profile$means <- by_cluster(function(v) mean(v, na.rm = TRUE))
    profile$sds <- by_cluster(function(v) stats::sd(v, na.rm = TRUE))
  }
  if (any(categorical)) {
    profile$shares <- lapply(which(categorical), function(j)
      level_shares(values[, j], tree$levels[[j]], cluster))
    names(profile$shares) <- tree$names[categorical]
    profile$modal <- vapply(profile$shares, function(s)
      colnames(s)[max.col(s, ties.method = "first")], character(k))
    dim(profile$modal) <- c(k, sum(categorical))
    dimnames(profile$modal) <- list(seq_len(k), tree$names[categorical])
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

# Share of the modal level of each categorical variable in each cluster.
modal_shares <- function(x) {
  top <- vapply(x$shares, function(s) apply(s, 1, max), numeric(x$k))
  dim(top) <- dim(x$modal)
  top
}

# One cell per cluster and variable: "mean (sd)" or "modal level (share)",
# in the variables' order, after the cluster's size.
format.vorn_profiles <- function(x, digits = 3L, ...) {
  cells <- matrix("", x$k, length(x$names), dimnames = list(seq_len(x$k), x$names))
  each <- function(v) vapply(v, format, "", digits = digits)
  if (!is.null(x$means))
    cells[, colnames(x$means)] <- sprintf("%s (%s)", each(x$means), each(x$sds))
  if (!is.null(x$modal))
    cells[, colnames(x$modal)] <- sprintf("%s (%.0f%%)", x$modal, 100 * modal_shares(x))
  cbind(n = format(x$size), cells)
}

print.vorn_profiles <- function(x, digits = 3L, ...) {
  cat(sprintf("Profiles of %d cluster%s: size n, then %s\n", x$k, if (x$k > 1L) "s" else "",
              paste(c(if (!is.null(x$means)) "mean (sd)",
                      if (!is.null(x$modal)) "modal level (its share)"), collapse = " or ")))
  print(noquote(format(x, digits = digits)), right = TRUE)
  if (!is.null(x$shares))
    cat("every level's share: as.data.frame(profiles, levels = TRUE), or profiles$shares\n")
  invisible(x)
}

# A tidy table: one row per cluster and variable, with the mean and sd of a
# continuous variable or the modal level and its share of a categorical one
# (NA where they do not apply); with `levels = TRUE`, one row per cluster,
# categorical variable and level, with the level's share.
as.data.frame.vorn_profiles <- function(x, row.names = NULL, optional = FALSE, levels = FALSE,
                                        ...) {
  k <- x$k
  if (check_flag(levels, "levels")) {
    rows <- lapply(names(x$shares), function(name) {
      s <- x$shares[[name]]
      data.frame(cluster = rep(seq_len(k), ncol(s)), size = rep(unname(x$size), ncol(s)),
                 variable = name, level = rep(colnames(s), each = k), share = as.vector(s))
    })
    table <- if (length(rows) > 0L) do.call(rbind, rows)
             else data.frame(cluster = integer(0), size = integer(0), variable = character(0),
                             level = character(0), share = numeric(0))
    table <- table[order(table$cluster, match(table$variable, x$names)), , drop = FALSE]
  } else {
    p <- length(x$names)
    table <- data.frame(cluster = rep(seq_len(k), each = p), size = rep(unname(x$size), each = p),
                        criterion = rep(unname(x$criterion), each = p),
                        variable = rep(x$names, k), mean = NA_real_, sd = NA_real_,
                        modal = NA_character_, share = NA_real_)
    # Rows of the cells of a clusters-by-variables matrix, column by column.
    row_of <- function(names)
      (rep(seq_len(k), length(names)) - 1L) * p + rep(match(names, x$names), each = k)
    if (!is.null(x$means)) {
      rows <- row_of(colnames(x$means))
      table$mean[rows] <- as.vector(x$means)
      table$sd[rows] <- as.vector(x$sds)
    }
    if (!is.null(x$modal)) {
      rows <- row_of(colnames(x$modal))
      table$modal[rows] <- as.vector(x$modal)
      table$share[rows] <- as.vector(modal_shares(x))
    }
  }
  rownames(table) <- row.names
  table
}
