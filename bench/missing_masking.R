# The masking test of missing values: on complete real data sets, cells are
# removed at random (each with probability `rate`, seeded, 20 repetitions),
# and the rows that lost a cell are clustered again. Reported: the adjusted
# Rand index between those rows' clusters and the clusters the complete data
# give them, for
#   - vorn with surrogate splits (the default na_action = na.pass), against
#     vorn's complete-data tree;
#   - median imputation (the mode for a factor) followed by vorn, against the
#     same complete-data tree;
#   - cluster::daisy (Gower, over the available variables) + pam, against
#     daisy + pam on the complete data (two rows without a variable observed
#     on both, which daisy leaves NA, are taken as unlike as can be, 1).
# Each clustering has k clusters: vorn's tree grown best first to k leaves.
# Usage: R_LIBS=build/r/lib Rscript bench/missing_masking.R [repetitions]
library(vorn)
library(cluster)

repetitions <- as.integer(commandArgs(trailingOnly = TRUE)[1])
if (is.na(repetitions)) repetitions <- 20L

adjusted_rand <- function(a, b) {
  table <- table(a, b)
  pairs <- function(x) sum(x * (x - 1) / 2)
  index <- pairs(table)
  expected <- pairs(rowSums(table)) * pairs(colSums(table)) / pairs(sum(table))
  maximum <- (pairs(rowSums(table)) + pairs(colSums(table))) / 2
  if (maximum == expected) return(1)
  (index - expected) / (maximum - expected)
}

impute <- function(x) {
  for (j in seq_along(x)) {
    v <- x[[j]]
    if (!anyNA(v)) next
    v[is.na(v)] <- if (is.factor(v)) names(which.max(table(v))) else stats::median(v, na.rm = TRUE)
    x[[j]] <- v
  }
  x
}

mask <- function(x, rate) {
  for (j in seq_along(x)) x[[j]][stats::runif(nrow(x)) < rate] <- NA
  x
}

clusters_of <- function(x, criterion, k)
  cut_tree(grow_tree(x, criterion, max_leaves = k, min_decrease = 0, threads = 2), k)

masking <- function(name, x, criterion, k, rates = c(0.1, 0.3)) {
  tree_complete <- clusters_of(x, criterion, k)
  pam_complete <- pam(daisy(x, metric = "gower"), k, cluster.only = TRUE)
  rows <- list()
  for (rate in rates) {
    scores <- matrix(NA_real_, repetitions, 3, dimnames = list(NULL, c("surrogates", "median", "gower_pam")))
    masked_rows <- numeric(repetitions)
    for (r in seq_len(repetitions)) {
      set.seed(1000 * r + round(100 * rate))
      xm <- mask(x, rate)
      hit <- which(rowSums(is.na(xm)) > 0)
      masked_rows[r] <- length(hit)
      scores[r, "surrogates"] <- adjusted_rand(clusters_of(xm, criterion, k)[hit], tree_complete[hit])
      scores[r, "median"] <- adjusted_rand(clusters_of(impute(xm), criterion, k)[hit], tree_complete[hit])
      # Two rows that share no observed variable have no Gower dissimilarity
      # (daisy gives NA); they are taken as unlike as can be (1).
      d <- daisy(xm, metric = "gower")
      d[is.na(d)] <- 1
      scores[r, "gower_pam"] <- adjusted_rand(pam(d, k, cluster.only = TRUE)[hit], pam_complete[hit])
    }
    rows[[length(rows) + 1L]] <- data.frame(
      data = name, rate = rate, k = k, masked_rows = round(mean(masked_rows)),
      surrogates = sprintf("%.3f (%.3f)", mean(scores[, 1]), stats::sd(scores[, 1])),
      median = sprintf("%.3f (%.3f)", mean(scores[, 2]), stats::sd(scores[, 2])),
      gower_pam = sprintf("%.3f (%.3f)", mean(scores[, 3]), stats::sd(scores[, 3])))
  }
  do.call(rbind, rows)
}

hair_eye <- as.data.frame(HairEyeColor)
hair_eye <- hair_eye[rep(seq_len(nrow(hair_eye)), hair_eye$Freq), c("Hair", "Eye", "Sex")]
rownames(hair_eye) <- NULL
cars <- mtcars
for (v in c("cyl", "gear", "am")) cars[[v]] <- factor(cars[[v]])
table <- rbind(masking("USArrests, scaled", as.data.frame(scale(USArrests)), "continuous", 4),
               masking("iris[, 1:4]", iris[, 1:4], "continuous", 3),
               masking("HairEyeColor (592 students)", hair_eye, "categorical", 4),
               masking("mtcars, cyl/gear/am as factors", cars, "mixed", 4),
               masking("iris with Species", iris, "mixed", 3))
cat(sprintf("Adjusted Rand index of the masked rows' clusters against the complete data's, mean (sd) over %d repetitions\n",
            repetitions))
print(table, row.names = FALSE, right = FALSE)
