# How much the Titanic's passengers' class, sex, age and survival tell about
# one another: the vorn library's matrix of pairwise mutual information, on a
# categorical data set that ships with R.
library(vorn)

# One row per person aboard (2201); each factor stands for its levels.
counts <- as.data.frame(Titanic)
people <- counts[rep(seq_len(nrow(counts)), counts$Freq), c("Class", "Sex", "Age", "Survived")]
information <- mutual_information(people)

cat(sprintf("Titanic: %d people aboard, %d categorical variables\n", nrow(people), ncol(people)))
cat("Mutual information in nats (each variable's entropy on the diagonal).\n")
cat("0 means two variables tell nothing about each other; no variable can share\n")
cat("more with another than its own entropy.\n")
print(round(information, 4))

cat("\nHow uncertain each variable is on its own (entropy):\n")
for (v in colnames(information))
  cat(sprintf("  %-8s %.4f nats  (levels: %s)\n", v, information[v, v],
              paste(levels(people[[v]]), collapse = ", ")))

# The share of a variable's uncertainty that knowing the other removes.
cat("\nWhat knowing one variable tells about another:\n")
pairs <- which(upper.tri(information), arr.ind = TRUE)
pairs <- pairs[order(-information[pairs]), , drop = FALSE]
for (row in seq_len(nrow(pairs))) {
  a <- colnames(information)[pairs[row, 1]]
  b <- colnames(information)[pairs[row, 2]]
  shared <- information[a, b]
  cat(sprintf("  %-5s and %-8s share %.4f nats: %4.1f%% of %s's uncertainty, %4.1f%% of %s's\n",
              a, b, shared, 100 * shared / information[a, a], a,
              100 * shared / information[b, b], b))
}
