# Grows divisive clustering trees of data sets that ship with R (a table of
# counts among them), prints them, cuts them into clusters, and draws the
# iris tree into a PNG file.
library(vorn)

build_root <- Sys.getenv("VORN_BUILD_ROOT", "")
if (build_root == "") {
  args <- commandArgs(trailingOnly = FALSE)
  script <- sub("^--file=", "", args[grep("^--file=", args)])
  build_root <- file.path(dirname(normalizePath(script)), "..", "..", "build")
}
dir.create(build_root, recursive = TRUE, showWarnings = FALSE)
png_file <- file.path(normalizePath(build_root), "vorn-tree.png")

cat("== A continuous tree of the iris measurements\n")
tree <- grow_tree(iris[, 1:4])
print(tree)
cat("\nCut into 3 clusters, against the species:\n")
print(table(cluster = cut_tree(tree, 3), species = iris$Species))

cat("\n== USArrests, standardised: choosing k, profiles\n")
arrests <- grow_tree(USArrests, scale = TRUE)
print(summary(arrests))
print(cluster_profiles(arrests, 3))

cat("\n== A categorical tree of the Titanic's 2201 passengers, from the table's counts\n")
counts <- as.data.frame(Titanic)
titanic_tree <- grow_tree(~ Class + Sex + Age + Survived, data = counts, weights = Freq,
                          criterion = "categorical", max_depth = 3)
print(titanic_tree)
print(cluster_rules(titanic_tree, 4))
passengers <- counts[rep(seq_len(nrow(counts)), counts$Freq), c("Class", "Sex", "Age", "Survived")]
cat("\nMutual information of the four variables (nats):\n")
print(round(mutual_information(passengers), 4))
cat("\nCut into 4 clusters, against survival (people):\n")
print(xtabs(Freq ~ cut_tree(titanic_tree, 4) + Survived, data = counts))

grDevices::png(png_file, width = 1100, height = 700, res = 110)
plot(tree)
invisible(grDevices::dev.off())
cat(sprintf("\nThe iris tree's plot is in %s\n", png_file))
