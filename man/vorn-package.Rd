\name{vorn-package}
\alias{vorn-package}
\alias{vorn}
\docType{package}
\title{Exact Best Splits for Divisive Clustering Trees}
\description{
  \pkg{vorn} clusters observations with binary trees. A node of such a tree
  is a set of observations, and its impurity, the \emph{node criterion}, is
  measured on the observations' own variables, with no response variable:
  for continuous data the within-node sum of squared deviations over all
  variables, for categorical data the entropies of the variables' category
  codes, summed over the variables and multiplied by the number of
  observations. Each criterion is divided by a divisor. The compiled library
  finds the best binary split of a node on that criterion, and measures the
  dependence between categorical variables. Every answer is exact and
  reproducible to the last bit: the arithmetic is done in a fixed order.
}
\details{
  The R functions check their input and then call the compiled library:
  \describe{
    \item{\code{\link{node_criterion}}}{the node criterion of a data set;}
    \item{\code{\link{best_split}}}{the best binary split of a data set:
      variable, threshold, split criterion and which observations go left;}
    \item{\code{\link{mutual_information}}}{the matrix of pairwise mutual
      information of categorical variables;}
    \item{\code{\link{grow_tree}}}{a divisive clustering tree grown by
      repeated best splits, from a data frame, a matrix or a one-sided
      formula, with frequency weights for the counts of a table; methods \code{print}, \code{plot}
      (\code{\link{plot.vorn_tree}}), \code{predict}
      (\code{\link{predict.vorn_tree}}) and \code{as.dendrogram}
      (\code{\link{as.dendrogram.vorn_tree}});}
    \item{\code{\link{cut_tree}}}{the cluster of each observation when the
      tree is cut into \code{k} clusters (the clusters that growth best
      first, \code{max_leaves = k}, makes) or at a height;}
    \item{\code{\link{partition_table}}, \code{summary},
      \code{screeplot}}{the nested partitions for choosing \code{k};}
    \item{\code{\link{prune_tree}}}{the top of a tree, to \code{k}
      clusters or a minimum decrease;}
    \item{\code{\link{cluster_rules}}, \code{\link{cluster_profiles}}}{each
      cluster's rule path, size and criterion; what each cluster looks
      like, also as a tidy data frame;}
    \item{\code{\link{as.hclust.vorn_tree}}}{bridges to \code{hclust} and
      \pkg{partykit} (whose plots then draw each leaf's data).}
  }

  The four entry points of the library stay callable by name through
  \code{\link{.C}}, every argument by address:
  \preformatted{
.C("critR", x, n, p, kind, divisor, result = double(1), PACKAGE = "vorn")
.C("split", x, n, p, kind, threshold = double(1), variable = integer(1),
   criterion = double(1), PACKAGE = "vorn")
.C("surr", x, n, p, kind, 0, threshold = double(1), variable = integer(1),
   criterion = double(1), PACKAGE = "vorn")
.C("im", x, p, n, k, result = double(p * p), PACKAGE = "vorn")
  }
  with \code{x} a double matrix of \code{n} observations (rows) and \code{p}
  variables (columns), the integers \code{n}, \code{p}, \code{kind},
  \code{divisor} and \code{k} of storage mode integer, \code{kind} 0 for the
  continuous criterion or the number of categories for the categorical one.
  Note that \code{im} takes \code{p} before \code{n}, and that the fifth
  argument of \code{surr} is never read (pass \code{0}, a double). The routines
  are registered with their argument types: a double where an integer
  belongs is an error of \code{.C}; the library's other routines are not
  reachable. The entry points check nothing else: a missing value or a
  code outside \code{1..k} gives a silently wrong answer, which the R
  functions above rule out. Should the library fail to allocate its work
  memory, the call ends with an R error carrying the library's message,
  and the R session goes on.
}
\seealso{\code{\link{grow_tree}} for a first example.}
\examples{
tree <- grow_tree(iris[, 1:4])
tree
table(cluster = cut_tree(tree, 3), species = iris$Species)
}
\keyword{package}
\keyword{cluster}
