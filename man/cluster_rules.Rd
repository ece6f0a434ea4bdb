\name{cluster_rules}
\alias{cluster_rules}
\alias{print.vorn_rules}
\title{Rules of the Clusters of a Tree}
\description{
  One row per cluster of a cut into \code{k} clusters: the full rule path
  from the root to the cluster, in the variables' original units, with the
  cluster's size and criterion.
}
\usage{
cluster_rules(tree, k = NULL, digits = getOption("digits") - 2L)

\method{print}{vorn_rules}(x, digits = getOption("digits") - 2L, ...)
}
\arguments{
  \item{tree}{a tree from \code{\link{grow_tree}}.}
  \item{k}{the number of clusters, as in \code{\link{cut_tree}}; by default
    the number of leaves.}
  \item{digits}{significant digits of the cut points in the rules (1 to
    22; 17 give every double exactly), and for \code{print} of the
    criteria.}
  \item{x}{a \code{vorn_rules} table.}
  \item{\dots}{ignored.}
}
\details{
  A rule joins one condition per variable with \code{&}, in the order the
  path from the root first meets the variable. Cuts on one numeric
  variable are merged into its tightest bounds, as \code{Murder < 12.1} or
  \code{6.4 <= Murder < 12.1} (a later cut on a variable always lies
  within the earlier ones); a factor is shown with the levels of the last
  split on it that the parent node's observations carry on the cluster's
  side, as \code{Hair in {Black, Brown}}, as \code{print} of the tree shows
  them. Cut points of trees grown with \code{scale = TRUE} are converted
  back to the original units, which can differ from the exact cut in the
  last bits; \code{\link{predict.vorn_tree}} applies the exact rule. The
  one cluster of \code{k = 1} has the rule \code{"root"}. Sizes count
  frequency weights; a cluster's criterion has divisor 1.
  \code{print} shows one line per cluster with the rule in full, and a
  cluster whose observations are all alike with criterion 0 (the exact
  value stays in the table). A rule describes the rows observed on its
  variables; a row missing one of them is placed by the splits' surrogate
  splits (\code{summary} lists them), which the rule does not show.
}
\value{
  A data frame of class \code{vorn_rules} with columns \code{cluster}
  (1..k, numbered as by \code{\link{cut_tree}}), \code{node} (the
  cluster's node, numbered as in \code{print}), \code{n}, \code{criterion}
  and \code{rule}.
}
\seealso{\code{\link{cluster_profiles}}, \code{\link{cut_tree}}.}
\examples{
tree <- grow_tree(USArrests, scale = TRUE)
cluster_rules(tree, 4)

counts <- as.data.frame(HairEyeColor)
students <- grow_tree(~ Hair + Eye, data = counts, weights = Freq,
                      criterion = "categorical", max_leaves = 5)
rules <- cluster_rules(students)
rules
rules$rule[rules$n == max(rules$n)]
}
\keyword{cluster}
