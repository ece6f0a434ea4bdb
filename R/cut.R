# A cut is stated as a rule that sends exactly the node's left child left:
# value < cutpoint, or value <= cutpoint when `inclusive`. The library's
# threshold, the midpoint (x(L) + x(L + 1)) * 0.5 of the two values at the
# cut, may round to one of them (adjacent doubles) or overflow, so neither
# `value < threshold` nor `value <= threshold` reproduces the cut in general;
# the tree engine, which knows the cut, gives the rule.
goes_left <- function(value, cutpoint, inclusive) {
  value < cutpoint | (inclusive & value == cutpoint)
}

# The rule for one side of a cut, as text. Factor variables list the levels
# among the codes `present` (by default all of them) that go to that side.
rule_text <- function(name, cutpoint, inclusive, levels, side, digits,
                      present = seq_along(levels)) {
  if (!is.null(levels)) {
    left <- goes_left(present, cutpoint, inclusive)
    chosen <- levels[present[if (side == "left") left else !left]]
    return(sprintf("%s in {%s}", name, paste(chosen, collapse = ", ")))
  }
  op <- if (side == "left") {
    if (inclusive) "<=" else "<"
  } else {
    if (inclusive) ">" else ">="
  }
  sprintf("%s %s %s", name, op, format(cutpoint, digits = digits))
}
