# The library reports a cut as a variable and a threshold, the midpoint
# (x(L) + x(L + 1)) * 0.5 of the two neighbouring sorted values at the cut. The
# rounded midpoint may equal one of the two neighbours (when they are adjacent
# doubles), and a sum that overflows gives an infinite threshold, so neither
# `value < threshold` nor `value <= threshold` reproduces the cut in general.
# Instead the cut is rebuilt: of all admissible cuts of the variable (at least
# two observations on each side, between two different values), those whose
# midpoint, computed the same way, equals the threshold. Almost always exactly
# one does; two can only when three values in a row are adjacent doubles or
# their sums overflow, and then the one whose split criterion is nearest the
# library's (smallest left side on a tie, as the library breaks ties) is it.
#
# The rebuilt cut is then stated as a rule that sends exactly the same
# training observations left: value < cutpoint, or value <= cutpoint when
# `inclusive`.
rebuild_cut <- function(data, variable, threshold, criterion, kind) {
  v <- data[, variable]
  n <- length(v)
  values <- cut_candidates(v, threshold)
  m <- length(values)
  if (m < 2L) fail("vorn: internal error: no cut of variable %d matches threshold %s", variable,
                   format(threshold, digits = 17))
  # Observations at or below each candidate: counted directly in the window,
  # from the tabulated values when every value is a candidate.
  left_size <- if (is.finite(threshold)) vapply(values[-m], function(a) sum(v <= a), integer(1))
               else cumsum(tabulate(match(v, values), m))[-m]
  below <- values[-m]
  above <- values[-1L]
  hits <- which(left_size >= 2L & left_size <= n - 2L &
                (below + above) * 0.5 == threshold)
  if (length(hits) == 0L)
    fail("vorn: internal error: no cut of variable %d matches threshold %s", variable,
         format(threshold, digits = 17))
  if (length(hits) > 1L) {
    distance <- vapply(hits, function(h) {
      left <- v <= below[h]
      c <- native_criterion(data[left, , drop = FALSE], kind, n) +
        native_criterion(data[!left, , drop = FALSE], kind, n)
      abs(c - criterion)
    }, numeric(1))
    hits <- hits[which.min(distance)]
  }
  a <- below[hits]
  b <- above[hits]
  if (a < threshold && threshold < b) {
    cutpoint <- threshold; inclusive <- FALSE
  } else if (threshold == b) {
    cutpoint <- b; inclusive <- FALSE
  } else {
    cutpoint <- a; inclusive <- TRUE
  }
  list(left = v <= a, cutpoint = cutpoint, inclusive = inclusive)
}

# The distinct values, ascending, among which the cut lies. The rounded
# midpoint of neighbours a < b lies in [a, b], so a finite threshold t is
# the midpoint only of neighbours drawn from the largest value below t, t
# itself and the smallest value above t; an infinite threshold (a sum that
# overflowed) needs every value.
cut_candidates <- function(v, threshold) {
  if (!is.finite(threshold)) return(sort(unique(v)))
  below <- v[v < threshold]
  above <- v[v > threshold]
  c(if (length(below) > 0L) max(below), if (any(v == threshold)) threshold,
    if (length(above) > 0L) min(above))
}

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
