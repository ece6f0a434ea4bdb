# Surrogate splits: how a split places the rows whose value of its variable
# is missing (NA or NaN). A row goes by the split where its variable is
# observed, else by the first of the split's surrogates that can place it,
# else to the split's blind side, the side that most of the rows observed on
# its variable went to (the left on a tie), as rpart's usesurrogate = 2. The
# engine finds the surrogates of every split and places the tree's own rows;
# predict(), as.party() and the reports read them from here.

# Per node, a table of its surrogates in rank order (no rows for a leaf):
# variable, subset (a factor's levels, else a cut), threshold, the cut's rule
# (value < cutpoint, or <= where inclusive, is its low side) and where its
# low side goes (low_left); agreeing, observed and primary_left count, among
# the rows observed on both variables, those it sends the split's way, all of
# them, and those the split sends left; a subset's levels known to it on each
# side (left_levels, right_levels; a level it does not know cannot be placed).
surrogate_tables <- function(routing, leaf) {
  offsets <- routing$offsets
  level_offsets <- routing$level_offsets
  levels_of <- function(s, left) {
    range <- seq_len(level_offsets[s + 1L] - level_offsets[s]) + level_offsets[s]
    routing$levels[range][routing$level_left[range] == left]
  }
  lapply(seq_along(leaf), function(id) {
    s <- if (leaf[id]) integer(0) else seq_len(offsets[id + 1L] - offsets[id]) + offsets[id]
    table <- data.frame(variable = routing$variable[s], subset = routing$subset[s],
                        threshold = routing$threshold[s], cutpoint = routing$cutpoint[s],
                        inclusive = routing$inclusive[s], low_left = routing$low_left[s],
                        agreeing = routing$agreeing[s], observed = routing$observed[s],
                        primary_left = routing$primary_left[s])
    table$left_levels <- lapply(s, levels_of, left = TRUE)
    table$right_levels <- lapply(s, levels_of, left = FALSE)
    table
  })
}

# Whether each value goes left under surrogate `s` of node `id`: TRUE,
# FALSE, or NA where the surrogate cannot place it.
surrogate_sends_left <- function(frame, id, s, value) {
  g <- frame$surrogates[[id]][s, ]
  if (g$subset) {
    side <- rep(NA, length(value))
    side[value %in% g$left_levels[[1L]]] <- TRUE
    side[value %in% g$right_levels[[1L]]] <- FALSE
    return(side)
  }
  goes_left(value, g$cutpoint, g$inclusive) == g$low_left
}

# Whether each row of `values` (the rows at `at`, split nodes, one per row)
# goes left: by the split, the surrogates, the blind side.
routed_left <- function(frame, at, values, rows) {
  left <- sends_left(frame, at, values[cbind(rows, frame$variable[at])])
  # A tree saved by a version without surrogates leaves such rows NA.
  if (is.null(frame$surrogates)) return(left)
  for (id in unique(at[is.na(left)])) {
    waiting <- which(at == id & is.na(left))
    table <- frame$surrogates[[id]]
    for (s in seq_len(nrow(table))) {
      if (length(waiting) == 0L) break
      left[waiting] <- surrogate_sends_left(frame, id, s, values[cbind(rows[waiting], table$variable[s])])
      waiting <- waiting[is.na(left[waiting])]
    }
    left[waiting] <- frame$blind_left[id]
  }
  left
}

# The surrogates of a split as rpart's summary lists them: each one's rule
# for the left side, its agreement (the share of the rows observed on both
# variables that it sends the split's way) and its adjusted agreement (the
# share of the blind rule's misses on those rows that it gets right).
surrogate_lines <- function(tree, id, digits, leaves = row_leaves(tree)) {
  table <- tree$frame$surrogates[[id]]
  if (is.null(table) || nrow(table) == 0L) return(character())
  vapply(seq_len(nrow(table)), function(s) {
    g <- table[s, ]
    j <- g$variable
    rule <- if (g$subset) {
      sprintf("%s in {%s}", tree$names[j], paste(surrogate_level_names(tree, j, g$left_levels[[1L]]), collapse = ", "))
    } else {
      rule_text(tree$names[j], original_units(tree, j, g$cutpoint), g$inclusive, NULL,
                if (g$low_left) "left" else "right", digits)
    }
    blind <- max(g$primary_left, g$observed - g$primary_left)
    adjusted <- if (g$observed > blind) (g$agreeing - blind) / (g$observed - blind) else 0
    sprintf("%s goes left, agree = %.3f, adj = %.3f (%d of %d rows)", rule, g$agreeing / g$observed,
            adjusted, g$agreeing, g$observed)
  }, "")
}

surrogate_level_names <- function(tree, j, codes) {
  levels <- tree$levels[[j]]
  if (is.null(levels)) as.character(codes) else levels[codes]
}

# Rows kept with a missing value, and how many of them each split placed by
# its surrogates or blind side (rows missing its variable).
missing_rows <- function(tree) {
  if (length(tree$na_action) > 0L) return(0L)
  sum(rowSums(is.na(tree$data)) > 0)
}
