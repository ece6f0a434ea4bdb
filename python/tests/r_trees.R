# Grows the tree of one shared fixture with the R package and writes every
# node's fields as raw little-endian doubles, for the Python tests to compare
# bit for bit. Usage: Rscript r_trees.R <case directory>
#
# The directory holds data.bin (n x p doubles, column-major), columns.txt
# (one line per column: name, kind (numeric, factor, ordered, logical) and
# its levels, tab-separated) and settings.txt (one "name value" per line:
# criterion, min_size, max_depth, min_decrease, max_leaves, scale,
# factor_splits, threads, and optionally variable_weights: "none" or the
# weights separated by commas). The answer goes to frame.bin, where.bin and weights.bin
# (each variable's weight) in the same directory.
library(vorn)
dir <- commandArgs(trailingOnly = TRUE)[1]
settings <- read.table(file.path(dir, "settings.txt"), stringsAsFactors = FALSE,
                       col.names = c("name", "value"))
setting <- function(name) settings$value[settings$name == name]
columns <- strsplit(readLines(file.path(dir, "columns.txt")), "\t", fixed = TRUE)
p <- length(columns)
values <- readBin(file.path(dir, "data.bin"), "double", n = file.size(file.path(dir, "data.bin")) / 8)
n <- length(values) / p
x <- vector("list", p)
for (j in seq_len(p)) {
  v <- values[(j - 1) * n + seq_len(n)]
  kind <- columns[[j]][2]
  levels <- columns[[j]][-(1:2)]
  x[[j]] <- switch(kind,
                   numeric = v,
                   factor = factor(levels[v], levels = levels),
                   ordered = factor(levels[v], levels = levels, ordered = TRUE),
                   logical = v == 2)
}
names(x) <- vapply(columns, `[`, "", 1L)
x <- as.data.frame(x, optional = TRUE)
max_leaves <- as.integer(setting("max_leaves"))
tree <- grow_tree(x, criterion = setting("criterion"), min_size = as.integer(setting("min_size")),
                  max_depth = as.integer(setting("max_depth")),
                  min_decrease = as.numeric(setting("min_decrease")),
                  max_leaves = if (max_leaves == 0L) NULL else max_leaves,
                  scale = as.logical(setting("scale")), factor_splits = setting("factor_splits"),
                  threads = as.integer(setting("threads")),
                  variable_weights = if (length(setting("variable_weights")) == 0L ||
                                         setting("variable_weights") == "none") NULL
                                     else as.numeric(strsplit(setting("variable_weights"), ",")[[1]]))
frame <- tree$frame
# Integers and logicals as doubles, NA as NaN; leaves' split fields are NA.
as_number <- function(v) { v <- as.double(v); v[is.na(v) & !is.nan(v)] <- NaN; v }
fields <- c("parent", "depth", "n", "criterion", "node_criterion", "variable", "threshold",
            "cutpoint", "inclusive", "split_criterion", "left", "right")
con <- file(file.path(dir, "frame.bin"), "wb")
writeBin(as.double(nrow(frame)), con)
for (field in fields) writeBin(as_number(frame[[field]]), con)
# Each node's left levels: its count, then the codes.
for (codes in frame$left_levels) writeBin(as.double(c(length(codes), codes)), con)
close(con)
writeBin(as.double(tree$where), file.path(dir, "where.bin"))
writeBin(as.double(tree$variable_weights), file.path(dir, "weights.bin"))
