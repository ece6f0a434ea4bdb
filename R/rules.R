# The rules table: for each cluster of the cut into k clusters the rule path
# that leads to it from the root, in the variables' original units, with its
# size and criterion.

# The conditions on the way from the root to node `id`, one per variable in
# the order the path first meets it: for a numeric variable the tightest
# bound on each side (a later cut on the same variable lies inside the
# earlier ones, so it is the last on that side), for a factor the levels of
# the last split on it (the levels its parent's observations carry on that
# side, as print() shows them).
path_conditions <- function(tree, id, digits, leaves) {
  frame <- tree$frame
  steps <- integer(0)
  while (frame$parent[id] != 0L) {
    steps <- c(id, steps)
    id <- frame$parent[id]
  }
  conditions <- list()
  for (child in steps) {
    p <- frame$parent[child]
    j <- frame$variable[p]
    name <- tree$names[j]
    side <- if (frame$left[p] == child) "left" else "right"
    condition <- conditions[[name]]
    if (is.null(condition)) condition <- list(name = name)
    if (!is.null(tree$levels[[j]])) {
      condition$text <- node_rule(tree, child, digits, leaves)
    } else {
      bound <- list(value = original_units(tree, j, frame$cutpoint[p]),
                    inclusive = frame$inclusive[p])
      if (side == "left") condition$upper <- bound else condition$lower <- bound
    }
    conditions[[name]] <- condition
  }
  conditions
}

# One condition as text: `Murder < 12.1`, `6.4 <= Murder < 12.1`, `Hair in
# {Black, Brown}`.
condition_text <- function(condition, digits) {
  if (!is.null(condition$text)) return(condition$text)
  value <- function(bound) format(bound$value, digits = digits)
  lower <- condition$lower
  upper <- condition$upper
  upper_text <- if (!is.null(upper)) sprintf("%s %s", if (upper$inclusive) "<=" else "<", value(upper))
  if (is.null(lower)) return(sprintf("%s %s", condition$name, upper_text))
  if (is.null(upper))
    return(sprintf("%s %s %s", condition$name, if (lower$inclusive) ">" else ">=", value(lower)))
  sprintf("%s %s %s %s", value(lower), if (lower$inclusive) "<" else "<=", condition$name, upper_text)
}

cluster_rules <- function(tree, k = NULL, digits = getOption("digits") - 2L) {
  check_tree(tree)
  k <- if (is.null(k)) leaf_count(tree) else check_k(tree, k, several = FALSE)
  digits <- check_whole(digits, "digits", 1L, 22L)
  nodes <- cluster_nodes(tree, k)
  leaves <- row_leaves(tree)
  rules <- vapply(nodes, function(id) {
    conditions <- path_conditions(tree, id, digits, leaves)
    if (length(conditions) == 0L) return("root")
    paste(vapply(conditions, condition_text, "", digits = digits), collapse = " & ")
  }, "")
  structure(data.frame(cluster = seq_len(k), node = nodes, n = tree$frame$n[nodes],
                       criterion = tree$frame$criterion[nodes], rule = rules),
            class = c("vorn_rules", "data.frame"), pure = pure_nodes(tree)[nodes])
}

# One line per cluster, the rule last and whole; a cluster whose
# observations are all alike shows criterion 0, as print() of the tree does.
print.vorn_rules <- function(x, digits = getOption("digits") - 2L, ...) {
  cat(sprintf("Rules of %d cluster%s (criterion with divisor 1)\n", nrow(x),
              if (nrow(x) > 1L) "s" else ""))
  shown_criterion <- ifelse(attr(x, "pure") %in% TRUE, 0, x$criterion)
  columns <- list(cluster = format(x$cluster), n = format(x$n),
                  criterion = vapply(shown_criterion, format, "", digits = digits))
  widths <- pmax(nchar(names(columns)), vapply(columns, function(v) max(nchar(v)), 1L))
  pad <- function(v, width) formatC(v, width = width)
  cat(paste(c(mapply(pad, names(columns), widths), "rule"), collapse = "  "), "\n", sep = "")
  lines <- do.call(paste, c(mapply(pad, columns, widths, SIMPLIFY = FALSE), list(x$rule, sep = "  ")))
  cat(lines, sep = "\n")
  invisible(x)
}
