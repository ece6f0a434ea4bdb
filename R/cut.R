# A cut is stated as a rule that sends exactly the node's left child left:
# value < cutpoint, or value <= cutpoint when `inclusive`. The library's
# threshold, the midpoint (x(L) + x(L + 1)) * 0.5 of the two values at the
# cut, may round to one of them (adjacent doubles) or overflow, so neither
# `value < threshold` nor `value <= threshold` reproduces the cut in general;
# the tree engine, which knows the cut, gives the rule.
goes_left <- function(value, cutpoint, inclusive) {
  value < cutpoint | (inclusive & value == cutpoint)
}

# A subset split of an unordered factor sends left the codes in its set
# `left_levels` and every other code right, codes the node did not hold
# included; a cut has an empty set.
# Whether each `value` goes left at node `at` (one node per value); NA for a
# missing value, which the split's surrogates place (surrogates.R).
sends_left <- function(frame, at, value) {
  left <- goes_left(value, frame$cutpoint[at], frame$inclusive[at])
  by_subset <- lengths(frame$left_levels[at]) > 0L
  for (id in unique(at[by_subset])) {
    rows <- which(at == id)
    left[rows] <- value[rows] %in% frame$left_levels[[id]]
  }
  left[is.na(value)] <- NA
  left
}

# The rule for one side of a split, as text. Factor variables list the
# levels among the codes `present` (by default all of them) that go to that
# side: those in `left_levels` for a subset split, else those the cut sends;
# at most `most` of them, then "...", for each value of `most`.
rule_text <- function(name, cutpoint, inclusive, levels, side, digits,
                      present = seq_along(levels), left_levels = integer(0), most = Inf) {
  if (!is.null(levels)) {
    left <- if (length(left_levels) > 0L) present %in% left_levels
            else goes_left(present, cutpoint, inclusive)
    chosen <- levels[present[if (side == "left") left else !left]]
    return(vapply(most, function(m) {
      shown <- if (length(chosen) > m) c(chosen[seq_len(m)], "...") else chosen
      sprintf("%s in {%s}", name, paste(shown, collapse = ", "))
    }, ""))
  }
  op <- if (side == "left") {
    if (inclusive) "<=" else "<"
  } else {
    if (inclusive) ">" else ">="
  }
  sprintf("%s %s %s", name, op, format(cutpoint, digits = digits))
}
