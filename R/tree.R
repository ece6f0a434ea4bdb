# A divisive clustering tree, in three steps: the input is checked and
# prepared (conversion, missing values, frequency weights, standardisation),
# the nodes are grown (grow_nodes()), and the tree object is assembled.
grow_tree <- function(x, ...) UseMethod("grow_tree")

grow_tree.default <- function(x, criterion = c("auto", "continuous", "categorical", "mixed"),
                              categories = NULL,
                              min_size = 5, max_depth = 4, min_decrease = 0.01,
                              scale = FALSE, na_action = stats::na.pass, max_leaves = NULL,
                              threads = default_threads(),
                              factor_splits = c("subset", "order", "prefix"),
                              weights = NULL, variable_weights = NULL, ..., max_surrogates = 5,
                              progress = getOption("vorn.progress", interactive())) {
  call <- match.call()
  check_no_other_arguments(list(...), criterion)
  weights <- if (missing(weights)) list(values = NULL)
             else weights_argument(substitute(weights), x, parent.frame())
  if (!is.null(weights$column)) x <- x[setdiff(names(x), weights$column)]
  control <- list(min_size = check_whole(min_size, "min_size", 2L),
                  max_depth = check_whole(max_depth, "max_depth", 0L),
                  min_decrease = check_number(min_decrease, "min_decrease", 0, 1),
                  max_leaves = if (is.null(max_leaves)) 0L
                               else check_whole(max_leaves, "max_leaves", 1L),
                  threads = check_whole(threads, "threads", 1L),
                  max_surrogates = check_whole(max_surrogates, "max_surrogates", 0L))
  progress <- check_flag(progress, "progress")
  prepared <- tree_input(x, criterion, categories, scale, na_action, weights$values,
                         weighted = !is.null(variable_weights))
  variable_weights <- check_variable_weights(variable_weights, prepared$names)
  prepared$given_variable_weights <- !is.null(variable_weights)
  table <- engine_table(prepared, factor_splits, variable_weights)
  # How each variable was split, kept for the reports: under the categorical
  # criterion empty (every variable cut) or per variable 0 cut, 1 subsets, 2
  # prefixes; under the mixed one the engine's kinds.
  control$factor_splits <- if (prepared$criterion == "categorical" && length(table$kinds) > 0L)
                             table$kinds - 1L
                           else if (prepared$criterion == "mixed") table$kinds else integer(0)
  grown <- grow_nodes(prepared$data, table, control, progress)
  tree_object(prepared, grown, control, call)
}

# Arguments grow_tree() does not have. `k`, a number of clusters to a kmeans
# user and the number of categories in vorn's former argument names, gets a
# message that says which of the two to write.
check_no_other_arguments <- function(others, criterion) {
  if (length(others) == 0L) return(invisible(TRUE))
  names <- names(others)
  if (is.null(names) || any(names == ""))
    fail("grow_tree() takes more arguments than it has; give those after `x` by name, for example min_size = 10")
  if ("k" %in% names) {
    k <- others$k
    shown_k <- if (is.numeric(k) && length(k) == 1L && !is.na(k)) format(k) else "k"
    categorical <- !identical(criterion, criteria) &&
      is.character(criterion) && length(criterion) == 1L && !is.na(pmatch(criterion, "categorical"))
    fail("grow_tree() has no argument `k`: for %s clusters grow best first with max_leaves = %s, or cut a grown tree with cut_tree(tree, k = %s)%s",
         shown_k, shown_k, shown_k,
         if (categorical) sprintf("; the number of categories is `categories` (write categories = %s; it is inferred from the data when left out)", shown_k)
         else "")
  }
  fail("grow_tree() has no argument%s %s", if (length(names) > 1L) "s" else "",
       paste0("`", names, "`", collapse = ", "))
}

tree_input <- function(x, criterion, categories, scale, na_action, weights = NULL,
                       weighted = FALSE) {
  na_action <- check_na_action(na_action)
  scale <- check_flag(scale, "scale")
  prepared <- prepare(x, criterion, categories, minimum = if (is.null(weights)) 2L else 1L,
                      why = " for a tree", search = TRUE, na_action = na_action,
                      weighted = weighted)
  prepared$scaling <- NULL
  if (scale && prepared$criterion == "categorical")
    fail("`scale = TRUE` applies to numeric variables (criterion = \"continuous\" or \"mixed\"): category codes are not standardised")
  if (!is.null(weights)) prepared <- expand_rows(prepared, weights)
  if (scale) prepared <- standardise(prepared)
  prepared
}

# Centres each numeric variable on its mean and divides it by its standard
# deviation, with exactly the arithmetic of scale(), so grow_tree(x, scale =
# TRUE) and grow_tree(scale(x)) read the same bits. A constant variable is
# only centred (scale() would divide it by 0). Missing values stay missing,
# each variable standardised over its observed values, as scale() does.
# Under the mixed criterion the categories keep their codes (centre 0,
# scale 1).
standardise <- function(prepared) {
  data <- prepared$data
  n <- nrow(data)
  numeric <- prepared$kinds == "numeric"
  center <- colMeans(data, na.rm = TRUE)
  center[!numeric] <- 0
  data[, numeric] <- data[, numeric, drop = FALSE] - rep(center[numeric], each = n)
  observed <- if (anyNA(data)) colSums(!is.na(data)) else n
  spread <- sqrt(colSums(data^2, na.rm = TRUE) / pmax(1L, observed - 1L))
  spread[spread == 0 | !numeric] <- 1
  data[, numeric] <- data[, numeric, drop = FALSE] / rep(spread[numeric], each = n)
  prepared$data <- data
  prepared$scaling <- list(center = stats::setNames(center, prepared$names),
                           scale = stats::setNames(spread, prepared$names))
  prepared
}

# The tree object. `where` gives each row of `x` its leaf, numbered 1, 2,
# ... from left to right (the clusters of the cut into as many clusters as
# there are leaves), NA for rows dropped by na_action (rows kept with missing
# values are placed by surrogate splits). With frequency
# weights `data` holds the expanded rows and `weights` the weight of each
# row of `x`.
tree_object <- function(prepared, grown, control, call) {
  frame <- grown$frame
  leaf_number <- cumsum(frame$leaf)
  leaves <- leaf_number[grown$where]
  if (!is.null(prepared$weights)) leaves <- weighted_row_leaves(prepared, frame, leaves)
  structure(list(frame = frame,
                 where = by_observation(leaves, prepared$omitted, prepared$rownames),
                 data = prepared$data, names = prepared$names,
                 levels = prepared$levels, criterion = prepared$criterion,
                 kinds = data_kinds(prepared), variable_weights = used_weights(prepared, grown),
                 given_variable_weights = isTRUE(prepared$given_variable_weights),
                 kind = prepared$kind, categories = prepared$categories,
                 scaling = prepared$scaling, weights = prepared$weights,
                 rownames = prepared$rownames, na_action = prepared$omitted,
                 control = control, call = call),
            class = "vorn_tree")
}

# Each variable's kind, "continuous" or "categorical": numbers are
# continuous but under the categorical criterion (codes there); factor,
# character and logical columns are categorical.
data_kinds <- function(prepared) {
  kinds <- ifelse(prepared$kinds == "numeric" & prepared$criterion != "categorical",
                  "continuous", "categorical")
  stats::setNames(kinds, prepared$names)
}

# The weight each variable's terms took, as the engine reports them: 1 each
# under the continuous and categorical criteria, under the mixed one those
# given or the defaults (1 / the variable's term at the root, 0 for a
# variable constant there).
used_weights <- function(prepared, grown) stats::setNames(grown$variable_weights, prepared$names)

# A result with one entry (or row) per row of `x`, as the tree's na_action
# says: na.omit leaves out the rows it dropped, as stats::naresid() does for
# models fitted with it; na.exclude keeps them, as NA.
by_action <- function(tree, values) {
  if (!inherits(tree$na_action, "omit")) return(values)
  if (is.matrix(values)) values[-tree$na_action, , drop = FALSE] else values[-tree$na_action]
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
