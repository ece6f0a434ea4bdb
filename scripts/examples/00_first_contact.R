# The README's first example, line for line, with the figure written to
# build/readme-tree.png and build/readme-mixed.png (7 x 5 inches at 110 dpi,
# the README's figures).
library(vorn)

build_root <- Sys.getenv("VORN_BUILD_ROOT", "")
if (build_root == "") {
  args <- commandArgs(trailingOnly = FALSE)
  script <- sub("^--file=", "", args[grep("^--file=", args)])
  build_root <- file.path(dirname(normalizePath(script)), "..", "..", "build")
}
dir.create(build_root, recursive = TRUE, showWarnings = FALSE)
figure <- function(name)
  grDevices::png(file.path(normalizePath(build_root), name), width = 7, height = 5, units = "in",
                 res = 110)
figure("readme-tree.png")

tree <- grow_tree(USArrests, scale = TRUE)  # standardised: the variables weigh alike
summary(tree)                               # choose k from the nested partitions
cluster_rules(tree, k = 4)                  # each cluster's rule, size and criterion
cluster_profiles(tree, k = 4)               # the clusters in the data's own units
plot(tree, k = 4)                           # the figure
clusters <- cut_tree(tree, k = 4)           # a cluster per state: the tree max_leaves = 4 grows
predict(tree, USArrests[c("Texas", "Vermont"), ], type = "cluster", k = 4)
counts <- as.data.frame(HairEyeColor)       # a table of counts, as a data frame
grow_tree(~ Hair + Eye, data = counts, weights = Freq,
          criterion = "categorical", max_leaves = 3)
cars <- transform(mtcars, cyl = factor(cyl), gear = factor(gear), am = factor(am))
mixed <- grow_tree(cars, max_depth = 2)     # numbers and factors: a mixed tree
mixed
invisible(grDevices::dev.off())
figure("readme-mixed.png")
plot(mixed)                                 # the second figure

invisible(grDevices::dev.off())
