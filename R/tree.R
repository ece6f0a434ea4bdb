# A divisive clustering tree, in three steps: the input is checked and
# prepared (conversion, missing values, standardisation), the nodes are grown
# (grow_nodes()), and the tree object is assembled.
grow_tree <- function(x, criterion = c("continuous", "categorical"), k = NULL,
                      min_size = 5, max_depth = 4, min_decrease = 0.01,
                      scale = FALSE, na_action = stats::na.fail, max_leaves = NULL,
                      threads = default_threads(), factor_splits = c("subset", "order", "prefix"),
                      progress = getOption("vorn.progress", interactive())) {
  call <- match.call()
  control <- list(min_size = check_whole(min_size, "min_size", 2L),
                  max_depth = check_whole(max_depth, "max_depth", 0L),
                  min_decrease = check_number(min_decrease, "min_decrease", 0, 1),
                  max_leaves = if (is.null(max_leaves)) 0L
                               else check_whole(max_leaves, "max_leaves", 1L),
                  threads = check_whole(threads, "threads", 1L))
  progress <- check_flag(progress, "progress")
  prepared <- tree_input(x, criterion, k, scale, na_action)
  control$factor_splits <- factor_split_flags(prepared, factor_splits)
  grown <- grow_nodes(prepared$data, prepared$kind, control, progress)
  tree_object(prepared, grown, control, call)
}

tree_input <- function(x, criterion, k, scale, na_action) {
  na_action <- check_na_action(na_action)
  scale <- check_flag(scale, "scale")
  prepared <- prepare(x, criterion, k, minimum = 2L, why = " for a tree",
                      search = TRUE, na_action = na_action)
  prepared$scaling <- NULL
  if (scale) {
    if (prepared$criterion == "categorical")
      fail("`scale = TRUE` applies only to criterion = \"continuous\": category codes are not standardised")
    prepared <- standardise(prepared)
  }
  prepared
}

# Centres each variable on its mean and divides it by its standard
# deviation, with exactly the arithmetic of scale(), so grow_tree(x, scale =
# TRUE) and grow_tree(scale(x)) read the same bits. A constant variable is
# only centred (scale() would divide it by 0).
standardise <- function(prepared) {
  data <- prepared$data
  n <- nrow(data)
  center <- colMeans(data)
  data <- data - rep(center, each = n)
  spread <- sqrt(colSums(data^2) / max(1L, n - 1L))
  spread[spread == 0] <- 1
  prepared$data <- data / rep(spread, each = n)
  prepared$scaling <- list(center = stats::setNames(center, prepared$names),
                           scale = stats::setNames(spread, prepared$names))
  prepared
}

# The tree object. `where` gives each observation of `x` its leaf, numbered
# 1, 2, ... from left to right (the clusters of the cut into as many
# clusters as there are leaves), NA for rows dropped by na_action.
tree_object <- function(prepared, grown, control, call) {
  frame <- grown$frame
  leaf_number <- cumsum(frame$leaf)
  structure(list(frame = frame,
                 where = by_observation(leaf_number[grown$where], prepared$omitted,
                                        prepared$rownames),
                 data = prepared$data, names = prepared$names,
                 levels = prepared$levels, criterion = prepared$criterion,
                 kind = prepared$kind, k = prepared$k, scaling = prepared$scaling,
                 rownames = prepared$rownames, na_action = prepared$omitted,
                 control = control, call = call),
            class = "vorn_tree")
}

# Values for the rows the tree was grown from, spread back over every row of
# the data (NA where a row was dropped), named by the data's row names.
by_observation <- function(values, omitted, rownames) {
  if (length(omitted) > 0L) {
    full <- rep(values[NA_integer_], length(values) + length(omitted))
    full[-omitted] <- values
    values <- full
  }
  names(values) <- rownames
  values
}
