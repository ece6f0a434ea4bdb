# New observations, as the numbers the tree's rules compare: the tree's
# variables by name (or by position when `newdata` has no column names),
# factors turned into the tree's level codes by level name, standardised as
# the tree's data were. Missing values (NA, NaN) stay missing: route() places
# their rows by the splits' surrogates.
new_observations <- function(tree, newdata) {
  p <- length(tree$names)
  if (inherits(newdata, "dist"))
    fail("`newdata` is a dist object: pass the new observations' variables")
  if (is.null(dim(newdata)) && !is.data.frame(newdata)) {
    if (!(is.numeric(newdata) || is_category(newdata)) || length(newdata) != p)
      fail("`newdata` must be a matrix or data frame with the tree's %d variables", p)
    newdata <- matrix(newdata, nrow = 1L, dimnames = list(NULL, names(newdata)))
  }
  if (!is.data.frame(newdata) && !is.matrix(newdata))
    fail("`newdata` must be a matrix or a data frame")
  columns <- new_columns(tree, colnames(newdata), ncol(newdata))
  values <- matrix(0, nrow(newdata), p)
  for (j in seq_len(p)) {
    v <- if (is.data.frame(newdata)) newdata[[columns[j]]] else newdata[, columns[j]]
    values[, j] <- new_column(tree, j, v)
  }
  if (!is.null(tree$scaling))
    values <- (values - rep(tree$scaling$center, each = nrow(values))) /
      rep(tree$scaling$scale, each = nrow(values))
  values
}

# Column of `newdata` for each of the tree's variables.
new_columns <- function(tree, present, width) {
  p <- length(tree$names)
  if (is.null(present)) {
    if (width != p)
      fail("`newdata` has no column names and %d columns: matching by position needs the tree's %d", width, p)
    return(seq_len(p))
  }
  twice <- intersect(tree$names, present[duplicated(present)])
  if (length(twice) > 0L)
    fail("`newdata` has more than one column named %s: which one to use is ambiguous",
         paste0("'", twice, "'", collapse = ", "))
  absent <- setdiff(tree$names, present)
  if (length(absent) > 0L)
    fail("`newdata` lacks the tree's variable%s %s", if (length(absent) > 1L) "s" else "",
         paste0("'", absent, "'", collapse = ", "))
  match(tree$names, present)
}

# One variable of `newdata` as the tree's numbers.
new_column <- function(tree, j, v) {
  name <- tree$names[j]
  known <- tree$levels[[j]]
  categorical <- variable_kinds(tree)[j] == "categorical"
  # A column of NA alone (logical in R) is missing values of any kind.
  if (is.logical(v) && all(is.na(v))) return(rep(NA_real_, length(v)))
  if (is_category(v)) {
    if (!categorical)
      fail("`newdata` column '%s' must be numeric, as in the tree (it is %s)", name, shown_class(v))
    if (is.null(known))
      fail("`newdata` column '%s' must hold numeric codes, as in the tree", name)
    codes <- match(as.character(v), known)
    unseen <- !is.na(v) & is.na(codes)
    if (any(unseen))
      fail("`newdata` column '%s' has levels the tree has not seen: %s", name,
           paste(unique(as.character(v)[unseen]), collapse = ", "))
    return(as.double(codes))
  }
  if (!is.numeric(v) || !is.null(dim(v)))
    fail("`newdata` column '%s' must be %s (it is %s)", name,
         if (categorical && !is.null(known)) "a factor or character column of the tree's levels"
         else "numeric", shown_class(v))
  if (any(is.infinite(v)))
    fail("`newdata` column '%s' must contain only finite values: it holds %s", name,
         shown(v[is.infinite(v)][1L]))
  if (categorical) check_new_codes(v, name, if (is.null(known)) tree$categories else length(known), known)
  as.double(v)
}

# Numbers given for a categorical variable are its codes; for a factor the
# message names its levels, which may be what the numbers meant.
check_new_codes <- function(v, name, k, levels = NULL) {
  bad <- !is.na(v) & (v != trunc(v) | v < 1 | v > k)
  if (any(bad))
    fail("`newdata` column '%s' must hold category codes in 1..%d, as in the tree; it holds %s%s",
         name, k, shown(v[bad][1L]),
         if (is.null(levels)) ""
         else sprintf(" (the tree's '%s' is a factor of levels %s: give them as a factor or as text, for example factor(%s))",
                      name, paste(levels[seq_len(min(8L, length(levels)))], collapse = ", "), name))
}

# Leaf node of each row of `values`, following the rules from the root; a
# row missing a split's variable goes by its surrogates (surrogates.R), as
# the tree's own rows went.
route <- function(frame, values) {
  node <- rep(1L, nrow(values))
  repeat {
    moving <- which(!is.na(node) & !frame$leaf[node])
    if (length(moving) == 0L) break
    at <- node[moving]
    left <- routed_left(frame, at, values, moving)
    node[moving] <- ifelse(left, frame$left[at], frame$right[at])
  }
  node
}

predict.vorn_tree <- function(object, newdata, type = c("leaf", "cluster"), k = NULL, ...) {
  type <- if (missing(type) && !is.null(k)) "cluster" else check_choice(type, c("leaf", "cluster"), "type")
  if (type == "cluster" && is.null(k))
    fail("`k` (the number of clusters) is needed for type = \"cluster\"")
  if (type == "leaf" && !is.null(k))
    fail("`k` applies only to type = \"cluster\"")
  k <- if (type == "cluster") check_k(object, k, several = FALSE)
  number <- if (type == "leaf") cumsum(object$frame$leaf) else cluster_of_nodes(object, k)
  if (missing(newdata))
    return(by_action(object, stats::setNames(number[observation_leaves(object)], object$rownames)))
  nodes <- route(object$frame, new_observations(object, formula_variables(object, newdata)))
  stats::setNames(number[nodes], row_names(newdata))
}

fitted.vorn_tree <- function(object, k = NULL, ...) {
  if (is.null(k)) predict(object) else predict(object, type = "cluster", k = k)
}

nobs.vorn_tree <- function(object, ...) object$frame$n[1L]
