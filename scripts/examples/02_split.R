# The best binary split of a node, found by the vorn library from R, on a
# continuous and a categorical data set that ship with R.
library(vorn)

report <- function(title, s) {
  cat(title, "\n", sep = "")
  print(s)
  cat(sprintf("  the children's criterion is %.1f%% lower than the node's\n\n",
              100 * (1 - s$criterion / s$node_criterion)))
}

# Continuous: the four iris measurements; the criterion is the within-node
# sum of squared deviations over all four, divided by the node's size. The
# split's `left` marks exactly the flowers the library put on the left.
s <- best_split(iris[, 1:4])
report("Iris measurements (150 flowers, 4 variables, continuous):", s)
print(table(left = s$left, species = iris$Species))
cat("\n")

# Categorical: the Titanic table expanded into one row per passenger; each
# factor stands for its levels. The criterion is the node's size times the
# summed entropies, divided by the node's size.
counts <- as.data.frame(Titanic)
passengers <- counts[rep(seq_len(nrow(counts)), counts$Freq), c("Class", "Sex", "Age", "Survived")]
report(sprintf("Titanic passengers (%d people, 4 variables, categorical):", nrow(passengers)),
       best_split(passengers, "categorical"))
