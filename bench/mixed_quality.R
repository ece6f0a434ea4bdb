# Quality of mixed-table clusterings beside the usual anchors, at k = 2..6:
# vorn's mixed tree (default weights), daisy(metric = "gower") + pam,
# daisy + diana, and one-hot dummies (model.matrix) + scale + vorn's
# continuous tree. For every partition: the mean Gower silhouette
# (cluster::silhouette on the daisy dissimilarities), vorn's mixed total
# criterion with the default weights (divisor 1: "variables' worth" of
# impurity left), and each method's own criterion (vorn: its mixed total;
# pam: the mean dissimilarity to the medoid; diana: the largest cluster
# diameter; one-hot: the total within sum of squares of the scaled dummies).
#
# Usage: Rscript bench/mixed_quality.R [output.md]   (needs the cluster package)
suppressPackageStartupMessages({
  library(vorn)
  library(cluster)
})
out <- commandArgs(trailingOnly = TRUE)[1]

# A latent-class table: three classes behind three numbers and three
# factors (class-dependent level shares), 600 rows.
latent_class <- function(n = 600, seed = 20) {
  set.seed(seed)
  class <- sample(3, n, replace = TRUE, prob = c(0.5, 0.3, 0.2))
  means <- rbind(c(0, 0, 0), c(2, 1, -1), c(-1, 2, 2))
  numbers <- means[class, ] + matrix(rnorm(n * 3), n, 3)
  level <- function(levels, shares) {
    factor(vapply(class, function(c) sample(levels, 1, prob = shares[c, ]), ""), levels)
  }
  x <- data.frame(x1 = numbers[, 1], x2 = numbers[, 2], x3 = numbers[, 3],
             colour = level(c("red", "green", "blue"),
                            rbind(c(.7, .2, .1), c(.1, .7, .2), c(.2, .1, .7))),
             region = level(c("north", "south", "east", "west"),
                            rbind(c(.4, .4, .1, .1), c(.1, .1, .4, .4), c(.25, .25, .25, .25))),
             member = level(c("no", "yes"), rbind(c(.8, .2), c(.5, .5), c(.1, .9))))
  attr(x, "class_of") <- class
  x
}

# The adjusted Rand index of two partitions.
adjusted_rand <- function(a, b) {
  pairs <- function(m) sum(m * (m - 1) / 2)
  t <- table(a, b)
  index <- pairs(t)
  expected <- pairs(rowSums(t)) * pairs(colSums(t)) / pairs(length(a))
  (index - expected) / ((pairs(rowSums(t)) + pairs(colSums(t))) / 2 - expected)
}

data_sets <- list(
  mtcars = transform(mtcars, cyl = factor(cyl), gear = factor(gear), am = factor(am)),
  esoph = esoph,
  warpbreaks = warpbreaks,
  latent_class = latent_class()
)

# Every factor as a full set of dummies, then standardised (constant
# columns dropped).
one_hot <- function(x) {
  factors <- names(x)[vapply(x, is.factor, logical(1))]
  contrasts <- lapply(x[factors], stats::contrasts, contrasts = FALSE)
  m <- stats::model.matrix(~ ., x, contrasts.arg = contrasts)[, -1, drop = FALSE]
  m <- m[, apply(m, 2, stats::sd) > 0, drop = FALSE]
  scale(m)
}

# vorn's mixed total of a partition under the weights `w`: the sum over
# clusters of their mixed criteria with divisor 1.
mixed_total <- function(x, clusters, w) {
  sum(vapply(split(seq_len(nrow(x)), clusters), function(rows)
    if (length(rows) < 2L) 0 else node_criterion(x[rows, , drop = FALSE], "mixed", divisor = 1,
                                                  variable_weights = w), numeric(1)))
}

within_ss <- function(m, clusters)
  sum(vapply(split(seq_len(nrow(m)), clusters), function(rows)
    sum(scale(m[rows, , drop = FALSE], scale = FALSE)^2), numeric(1)))

rows <- list()
for (name in names(data_sets)) {
  x <- data_sets[[name]]
  truth <- attr(x, "class_of")
  attr(x, "class_of") <- NULL
  d <- suppressWarnings(daisy(x, metric = "gower"))  # mtcars' 0/1 vs: "treated as interval scaled"
  tree <- grow_tree(x, max_leaves = 6, max_depth = 12, min_decrease = 0, min_size = 3, threads = 2)
  w <- tree$variable_weights
  dummies <- one_hot(x)
  hot <- grow_tree(dummies, max_leaves = 6, max_depth = 12, min_decrease = 0, min_size = 3, threads = 2)
  dv <- diana(d)
  for (k in 2:6) {
    pm <- pam(d, k, diss = TRUE)
    partitions <- list(vorn = cut_tree(tree, k), pam = pm$clustering,
                       diana = stats::cutree(as.hclust(dv), k), `one-hot + scale + vorn` = cut_tree(hot, k))
    own <- c(vorn = partition_table(tree)$criterion[k], pam = pm$objective[["swap"]],
             diana = max(vapply(split(seq_len(nrow(x)), partitions$diana), function(r)
               if (length(r) < 2L) 0 else max(as.matrix(d)[r, r]), numeric(1))),
             `one-hot + scale + vorn` = partition_table(hot)$criterion[k])
    for (method in names(partitions)) {
      clusters <- partitions[[method]]
      rows[[length(rows) + 1L]] <- data.frame(
        data = name, n = nrow(x), k = k, method = method,
        silhouette = mean(silhouette(clusters, d)[, "sil_width"]),
        mixed_total = mixed_total(x, clusters, w), own = own[[method]],
        ari = if (is.null(truth)) NA_real_ else adjusted_rand(clusters, truth))
    }
  }
}
table <- do.call(rbind, rows)

lines <- c("| data (n) | k | vorn: silhouette / mixed total | daisy + pam: silhouette / mixed total / mean dissimilarity | daisy + diana: silhouette / mixed total / largest diameter | one-hot + scale + vorn: silhouette / mixed total / within SS |",
           "|---|---|---|---|---|---|")
for (name in names(data_sets)) for (k in 2:6) {
  at <- table[table$data == name & table$k == k, ]
  cell <- function(method, own = TRUE) {
    r <- at[at$method == method, ]
    paste(c(sprintf("%.3f", r$silhouette), sprintf("%.2f", r$mixed_total),
            if (own) sprintf("%.3g", r$own)), collapse = " / ")
  }
  lines <- c(lines, sprintf("| %s (%d) | %d | %s | %s | %s | %s |", name, at$n[1], k, cell("vorn", FALSE),
                            cell("pam"), cell("diana"), cell("one-hot + scale + vorn")))
}
at <- table[table$data == "latent_class" & table$k == 3, ]
lines <- c(lines, "", sprintf("Latent-class table, k = 3, adjusted Rand index against the true classes: %s",
                              paste(sprintf("%s %.3f", at$method, at$ari), collapse = ", ")))
cat(lines, sep = "\n")
cat("\n")
if (!is.na(out)) writeLines(lines, out)
