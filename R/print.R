criterion_label <- function(tree, short = FALSE) {
  if (tree$criterion == "mixed") {
    if (short) "weighted sum of variables' terms"
    else "sum over variables of weight x (sum of squares, or n x entropy in nats)"
  } else if (tree$criterion == "continuous") {
    if (short) "within-node sum of squares" else "within-node sum of squared deviations"
  } else {
    if (short) "n x summed entropies (nats)"
    else "observations times summed category entropies (nats)"
  }
}

# The total criterion of a partition, as axes name it.
total_label <- function(tree) {
  if (tree$criterion == "mixed") "total weighted criterion (variables' worth)"
  else if (tree$criterion == "continuous") "total within-cluster sum of squares"
  else "total n x summed entropies (nats)"
}

# A cut point in the units of the user's data: standardised variables are
# shown in their original units.
original_units <- function(tree, j, value) {
  if (is.null(tree$scaling)) return(value)
  value * tree$scaling$scale[[j]] + tree$scaling$center[[j]]
}

# The rule that sends a node's observations to it from its parent. A factor
# rule lists the levels that the parent's own observations carry on that
# side (at most `most`, as in rule_text()).
node_rule <- function(tree, id, digits, leaves = row_leaves(tree), most = Inf) {
  frame <- tree$frame
  p <- frame$parent[id]
  if (p == 0L) return("root")
  j <- frame$variable[p]
  side <- if (frame$left[p] == id) "left" else "right"
  present <- if (!is.null(tree$levels[[j]]))
    present_codes(tree$data[node_observations(tree, p, leaves), j])
  rule_text(tree$names[j], original_units(tree, j, frame$cutpoint[p]), frame$inclusive[p],
            tree$levels[[j]], side, digits, present, frame$left_levels[[p]], most)
}

# Notes under a tree's header: standardisation, dropped rows, and a hint when
# raw variables differ so much in spread that the widest decides every cut.
tree_notes <- function(tree) {
  notes <- character()
  if (!is.null(tree$scaling))
    notes <- c(notes, "variables standardised (scale = TRUE); rules in original units")
  if (tree$criterion == "mixed")
    notes <- c(notes, weights_note(tree))
  if (length(tree$na_action) > 0L)
    notes <- c(notes, sprintf("%d observation%s with missing values dropped (na_action = %s)",
                              length(tree$na_action), if (length(tree$na_action) > 1L) "s" else "",
                              if (inherits(tree$na_action, "exclude")) "na.exclude" else "na.omit"))
  kept <- missing_rows(tree)
  if (kept > 0L)
    notes <- c(notes, sprintf("%d observation%s with missing values placed by surrogate splits; summary() lists them",
                              kept, if (kept > 1L) "s" else ""))
  if (tree$criterion == "continuous" && is.null(tree$scaling) && ncol(tree$data) > 1L) {
    spread <- apply(tree$data, 2, stats::sd, na.rm = TRUE)
    if (!anyNA(spread) && min(spread) > 0 && max(spread) / min(spread) >= 10)
      notes <- c(notes, sprintf("the variables' standard deviations range from %s ('%s') to %s ('%s'); scale = TRUE gives each variable the same weight",
                                shown(min(spread)), tree$names[which.min(spread)],
                                shown(max(spread)), tree$names[which.max(spread)]))
  }
  notes
}

# How the variables of a mixed tree were weighed: the defaults give every
# variable the same share of the root's criterion.
weights_note <- function(tree) {
  if (!isTRUE(tree$given_variable_weights)) {
    constant <- tree$names[tree$variable_weights == 0]
    sprintf("variable weights: the defaults, every variable 1 at the root (1 / its term there)%s",
            if (length(constant) > 0L)
              sprintf("; constant, weight 0: %s", paste0("'", constant, "'", collapse = ", "))
            else "")
  } else {
    shown <- sprintf("%s %s", tree$names, format(tree$variable_weights, digits = 3))
    shown <- shown[seq_len(min(6L, length(shown)))]
    sprintf("variable weights given: %s%s", paste(shown, collapse = ", "),
            if (length(tree$names) > 6L) ", ... (tree$variable_weights)" else "")
  }
}

tree_header <- function(tree) {
  frame <- tree$frame
  weighted <- if (is.null(tree$weights)) ""
              else sprintf(" (%d weighted rows)", length(counted_rows(tree)))
  cat(sprintf("vorn tree: %d observations%s, %d variables, %s criterion, %d leaves\n",
              frame$n[1L], weighted, length(tree$names), tree$criterion, sum(frame$leaf)))
  for (note in tree_notes(tree)) cat("note: ", note, "\n", sep = "")
}

print.vorn_tree <- function(x, digits = getOption("digits") - 2L, ...) {
  frame <- x$frame
  tree_header(x)
  cat(sprintf("criterion: %s; * marks a leaf, leaves numbered 1..%d from left to right\n\n",
              criterion_label(x), sum(frame$leaf)))
  cat("node) rule  n  criterion\n")
  leaves <- row_leaves(x)
  shown_criterion <- ifelse(pure_nodes(x), 0, frame$criterion)
  leaf_number <- cumsum(frame$leaf)
  for (id in seq_len(nrow(frame))) {
    cat(sprintf("%s%d) %s  %d  %s%s\n", strrep("  ", frame$depth[id]), id,
                node_rule(x, id, digits, leaves), frame$n[id],
                format(shown_criterion[id], digits = digits),
                if (frame$leaf[id]) sprintf(" * leaf %d", leaf_number[id]) else ""))
  }
  invisible(x)
}

summary.vorn_tree <- function(object, ...) {
  structure(list(tree = object, partitions = partition_table(object)),
            class = "summary.vorn_tree")
}

print.summary.vorn_tree <- function(x, digits = getOption("digits") - 2L, ...) {
  tree_header(x$tree)
  cat(sprintf("\nNested partitions, as cut_tree(tree, k) and grow_tree(max_leaves = k) give them;\ncriterion: %s\n",
              criterion_label(x$tree)))
  table <- x$partitions
  shown_table <- data.frame(
    k = table$k,
    criterion = format(table$criterion, digits = digits),
    explained = sprintf("%.1f%%", 100 * table$explained),
    decrease = c("", format(table$decrease[-1L], digits = digits)),
    split = c("", sprintf("node %d (%s)", table$node[-1L], table$variable[-1L])))
  print(shown_table, row.names = FALSE, right = TRUE)
  cat("\nexplained: share of the root's criterion that the k clusters remove;\n")
  cat("decrease: what the k-th cluster's split removes; plot the curve with screeplot()\n")
  print_surrogates(x$tree, digits)
  invisible(x)
}

# Each split with its surrogates, as rpart's summary lists them: the rows
# missing the split variable, and where those no surrogate places go.
print_surrogates <- function(tree, digits) {
  frame <- tree$frame
  if (is.null(frame$surrogates)) return(invisible())
  leaves <- row_leaves(tree)
  cat("\nSplits and their surrogates (a row missing the split variable goes by the first surrogate that can place it):\n")
  for (id in which(!frame$leaf)) {
    left <- frame$left[id]
    missing <- frame$n[id] - frame$observed_left[id] - frame$observed_right[id]
    cat(sprintf("node %d: %s goes left; %d of %d rows miss '%s'; those no surrogate places go %s\n", id,
                node_rule(tree, left, digits, leaves), missing, frame$n[id], tree$names[frame$variable[id]],
                if (frame$blind_left[id]) "left" else "right"))
    lines <- surrogate_lines(tree, id, digits, leaves)
    if (length(lines) == 0L) cat("  no surrogate\n")
    for (line in lines) cat("  ", line, "\n", sep = "")
  }
  invisible()
}
