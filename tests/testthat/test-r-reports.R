# Reports of the clusters: the rules table and the profiles as tables.

# A rule of the table as an R expression: `a <= x < b` becomes a <= x & x <
# b, `x in {A, B}` becomes x %in% c("A", "B").
rule_expression <- function(rule) {
  if (rule == "root") return(quote(TRUE))
  parts <- strsplit(rule, " & ", fixed = TRUE)[[1]]
  parts <- vapply(parts, function(part) {
    if (grepl(" in \\{", part)) {
      name <- sub(" in \\{.*$", "", part)
      levels <- strsplit(sub("^.* in \\{(.*)\\}$", "\\1", part), ", ", fixed = TRUE)[[1]]
      return(sprintf("`%s` %%in%% c(%s)", name, paste0('"', levels, '"', collapse = ", ")))
    }
    between <- regmatches(part, regexec("^(\\S+) (<=?) (\\S+) (<=?) (\\S+)$", part))[[1]]
    if (length(between) == 6L)
      return(sprintf("%s %s `%s` & `%s` %s %s", between[2], between[3], between[4], between[4],
                     between[5], between[6]))
    sub("^(\\S+) ", "`\\1` ", part)
  }, "")
  str2lang(paste(parts, collapse = " & "))
}

# The rows of `data` each rule of the table selects, as cluster numbers.
rule_clusters <- function(rules, data) {
  selected <- vapply(rules$rule, function(rule)
    rep_len(eval(rule_expression(rule), data), nrow(data)), logical(nrow(data)))
  selected <- matrix(selected, nrow(data))
  expect_true(all(rowSums(selected) == 1L))
  max.col(selected)
}

test_that("each cluster's rule, in original units, selects exactly its observations", {
  usa <- grow_tree(USArrests, scale = TRUE, min_size = 2, max_depth = 8, min_decrease = 0)
  trees <- list(list(tree = grow_tree(iris[, 1:4], max_leaves = 12, min_decrease = 0, max_depth = 8),
                     data = iris),
                list(tree = usa, data = USArrests),
                list(tree = grow_tree(titanic_passengers(), "categorical"), data = titanic_passengers()),
                list(tree = grow_tree(esoph, scale = TRUE, min_size = 3, max_depth = 5), data = esoph))
  for (case in trees) {
    tree <- case$tree
    for (k in unique(c(1L, 2L, 5L, sum(tree$frame$leaf)))) {
      # 17 significant digits give the cut points exactly (standardised
      # trees: up to the conversion's rounding, far from any value).
      rules <- cluster_rules(tree, k, digits = 17)
      expect_s3_class(rules, "data.frame")
      expect_identical(rules$cluster, seq_len(k))
      expect_identical(unname(rule_clusters(rules, case$data)), unname(cut_tree(tree, k)))
      expect_identical(rules$n, tabulate(cut_tree(tree, k), k))
      expect_same_bits(rules$criterion, tree$frame$criterion[rules$node])
      # One condition per variable: bounds on one variable are merged.
      for (rule in rules$rule[rules$rule != "root"]) {
        names <- sub("^([^ ]+ <=? )?([^ ]+) .*$", "\\2", strsplit(rule, " & ", fixed = TRUE)[[1]])
        expect_false(anyDuplicated(names) > 0L, label = rule)
      }
    }
  }
  expect_identical(cluster_rules(usa, 1)$rule, "root")
  rules <- cluster_rules(grow_tree(iris[, 1:4], max_leaves = 8, min_decrease = 0, max_depth = 6))
  expect_identical(rules$rule[c(1, 4, 5)],
                   c("Petal.Length < 3.4 & Sepal.Width < 2.95", "3.4 <= Petal.Length < 4.25",
                     "4.25 <= Petal.Length < 5.15 & Sepal.Length < 6.05"))
})

test_that("the rules of a weighted table count its people", {
  counts <- as.data.frame(HairEyeColor)
  tree <- grow_tree(~ Hair + Eye + Sex, data = counts, weights = Freq, criterion = "categorical")
  rules <- cluster_rules(tree, 4)
  clusters <- cut_tree(tree, 4)
  expect_identical(unname(rule_clusters(rules, counts)), unname(clusters))
  expect_identical(rules$n, as.integer(tapply(counts$Freq, clusters, sum)))
})

test_that("the rules print one short line per cluster", {
  tree <- grow_tree(titanic_passengers(), "categorical", max_depth = 2)
  out <- capture.output(print(cluster_rules(tree, 3)))
  expect_identical(out[1:2], c("Rules of 3 clusters (criterion with divisor 1)",
                               "cluster    n  criterion  rule"))
  expect_length(out, 5L)
  expect_match(out[3], "^      1  [ 0-9]+ +[0-9.]+  Class in \\{1st, 2nd, 3rd\\} & ")
  # A cluster whose observations are all alike shows 0.
  x <- data.frame(a = factor(rep(c("u", "v"), c(6, 6))), b = factor(rep(c("s", "t"), c(6, 6))))
  out <- capture.output(print(cluster_rules(grow_tree(x, "categorical", min_size = 2))))
  expect_identical(out[3:4], c("      1  6          0  a in {u}", "      2  6          0  a in {v}"))
})

test_that("profiles come as a tidy table, by variable or by level", {
  tree <- grow_tree(USArrests, scale = TRUE)
  profile <- cluster_profiles(tree, 3)
  table <- as.data.frame(profile)
  expect_identical(names(table), c("cluster", "size", "criterion", "variable", "mean", "sd",
                                    "modal", "share"))
  expect_identical(nrow(table), 3L * 4L)
  clusters <- cut_tree(tree, 3)
  murder <- table[table$variable == "Murder", ]
  expect_equal(murder$mean, as.vector(tapply(USArrests$Murder, clusters, mean)), tolerance = 1e-12)
  expect_identical(murder$size, tabulate(clusters, 3))
  expect_same_bits(unique(table$criterion), tree$frame$criterion[vorn:::cluster_nodes(tree, 3)])
  expect_true(all(is.na(table$modal)))

  passengers <- titanic_passengers()
  tree <- grow_tree(passengers, "categorical", max_depth = 2)
  profile <- cluster_profiles(tree, 3)
  by_variable <- as.data.frame(profile)
  expect_identical(by_variable$modal[by_variable$variable == "Class"], unname(profile$modal[, "Class"]))
  expect_true(all(is.na(by_variable$mean)))
  by_level <- as.data.frame(profile, levels = TRUE)
  expect_identical(names(by_level), c("cluster", "size", "variable", "level", "share"))
  expect_identical(nrow(by_level), 3L * (4L + 2L + 2L + 2L))
  clusters <- cut_tree(tree, 3)
  crew <- by_level[by_level$variable == "Class" & by_level$level == "Crew", ]
  expect_equal(crew$share, as.vector(tapply(passengers$Class == "Crew", clusters, mean)))
  expect_equal(as.vector(tapply(by_level$share, list(by_level$cluster, by_level$variable), sum)),
               rep(1, 3 * 4))
})
