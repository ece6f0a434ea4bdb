# The node criterion of data sets that ship with R, through the installed package.
library(vorn)

measurements <- iris[, 1:4]
cat("Iris measurements (150 flowers, 4 variables):\n")
cat(sprintf("  node criterion, continuous (sum of squared deviations / n): %.6f\n",
            node_criterion(measurements)))
cat(sprintf("  the same with divisor 1 (total sum of squared deviations):  %.6f\n",
            node_criterion(measurements, divisor = 1)))

counts <- as.data.frame(Titanic)
passengers <- counts[rep(seq_len(nrow(counts)), counts$Freq), c("Class", "Sex", "Age", "Survived")]
cat("Titanic passengers (2201 people, 4 categorical variables):\n")
cat(sprintf("  node criterion, categorical (summed entropies in nats): %.6f\n\n",
            node_criterion(passengers, "categorical")))
