# Runs the vorn library from R on data sets that ship with R.
library(vorn)

measurements <- as.matrix(iris[, 1:4])
node_criterion <- function(x, kind, divisor = nrow(x)) {
  storage.mode(x) <- "double"
  .C("critR", x, nrow(x), ncol(x), as.integer(kind), as.integer(divisor),
     result = double(1), PACKAGE = "vorn")$result
}

cat("Iris measurements (150 flowers, 4 variables):\n")
cat(sprintf("  node criterion, continuous (sum of squared deviations / n): %.6f\n",
            node_criterion(measurements, 0L)))
cat(sprintf("  the same with divisor 1 (total sum of squared deviations):  %.6f\n",
            node_criterion(measurements, 0L, 1L)))
