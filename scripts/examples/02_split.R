# The best binary split of a node, found by the vorn library from R, on a
# continuous and a categorical data set that ship with R.
library(vorn)

best_split <- function(x, kind) {
  storage.mode(x) <- "double"
  out <- .C("split", x, nrow(x), ncol(x), as.integer(kind),
            threshold = double(1), variable = integer(1), criterion = double(1),
            PACKAGE = "vorn")
  node <- .C("critR", x, nrow(x), ncol(x), as.integer(kind), nrow(x),
             result = double(1), PACKAGE = "vorn")$result
  list(variable = out$variable, name = colnames(x)[out$variable],
       threshold = out$threshold, criterion = out$criterion, node = node,
       left = sum(x[, out$variable] < out$threshold))
}

report <- function(title, s, n, describe_sides) {
  cat(title, "\n", sep = "")
  cat(sprintf("  best variable: %s (number %d)\n", s$name, s$variable))
  cat(describe_sides(s))
  cat(sprintf("  %d observations go left, %d right\n", s$left, n - s$left))
  cat(sprintf("  node criterion before the split: %.6f\n", s$node))
  cat(sprintf("  criterion of the two children:   %.6f (%.1f%% lower)\n\n",
              s$criterion, 100 * (1 - s$criterion / s$node)))
}

# Continuous: the four iris measurements; the criterion is the within-node
# sum of squared deviations over all four, divided by the node's size.
measurements <- as.matrix(iris[, 1:4])
s <- best_split(measurements, 0L)
report("Iris measurements (150 flowers, 4 variables, continuous):", s, nrow(measurements),
       function(s) sprintf("  threshold: %s below %g go left, the others right\n",
                           s$name, s$threshold))

# Categorical: the Titanic table expanded into one row per passenger, each
# factor coded 1..levels; k is the largest number of levels. The criterion
# is the node's size times the summed entropies, divided by the node's size.
titanic <- as.data.frame(Titanic)
passengers <- titanic[rep(seq_len(nrow(titanic)), titanic$Freq), c("Class", "Sex", "Age", "Survived")]
codes <- sapply(passengers, as.integer)
k <- max(sapply(passengers, nlevels))
s <- best_split(codes, k)
report(sprintf("Titanic passengers (%d people, 4 variables, categorical with k = %d):",
               nrow(codes), k), s, nrow(codes),
       function(s) {
         lv <- levels(passengers[[s$variable]])
         below <- seq_along(lv) < s$threshold
         sprintf("  threshold %g: %s = %s go left, %s go right\n", s$threshold, s$name,
                 paste(lv[below], collapse = "/"), paste(lv[!below], collapse = "/"))
       })
