best_split <- function(x, criterion = c("continuous", "categorical"), k = NULL,
                       threads = default_threads()) {
  prepared <- prepare(x, criterion, k, minimum = 3L, why = " for a split")
  data <- prepared$data
  control <- list(min_size = 2L, max_depth = 1L, min_decrease = 0, max_leaves = 0L,
                  threads = check_whole(threads, "threads", 1L))
  root <- grow_nodes(data, prepared$kind, control)$root
  j <- root$variable[1L]
  found <- root$left[1L] != 0L
  result <- list(variable = prepared$names[j], index = j,
                 threshold = root$threshold[1L], criterion = root$split_criterion[1L],
                 node_criterion = root$node_criterion[1L], found = found,
                 left = NULL, cutpoint = NA_real_, inclusive = NA,
                 rule = NULL, n = nrow(data))
  if (found) {
    result$left <- root$leaf_of == root$left[1L]
    result$cutpoint <- root$cutpoint[1L]
    result$inclusive <- root$inclusive[1L]
    levels <- prepared$levels[[j]]
    present <- if (!is.null(levels)) sort(unique(data[, j]))
    result$rule <- vapply(c(left = "left", right = "right"), function(side)
      rule_text(prepared$names[j], result$cutpoint, result$inclusive, levels, side,
                getOption("digits"), present), "")
  }
  structure(result, class = "vorn_split")
}

print.vorn_split <- function(x, digits = getOption("digits"), ...) {
  cat(sprintf("Best split of %d observations\n", x$n))
  if (!x$found) {
    cat(sprintf("  no cut lowers the node criterion %s\n",
                format(x$node_criterion, digits = digits)))
    return(invisible(x))
  }
  n_left <- sum(x$left)
  cat(sprintf("  left  (%d): %s\n", n_left, x$rule[["left"]]))
  cat(sprintf("  right (%d): %s\n", x$n - n_left, x$rule[["right"]]))
  cat(sprintf("  split criterion %s, node criterion %s\n",
              format(x$criterion, digits = digits),
              format(x$node_criterion, digits = digits)))
  invisible(x)
}
