\name{partition_table}
\alias{partition_table}
\alias{summary.vorn_tree}
\alias{print.summary.vorn_tree}
\alias{screeplot.vorn_tree}
\title{Choosing the Number of Clusters}
\description{
  The nested partitions of a tree, one for each number of clusters
  \eqn{k = 1, \dots}, number of leaves, with their total within-cluster
  criterion: as a table (\code{partition_table}, printed by
  \code{summary}) and as a scree-like plot (\code{screeplot}).
}
\usage{
partition_table(tree)

\method{summary}{vorn_tree}(object, ...)

\method{print}{summary.vorn_tree}(x, digits = getOption("digits") - 2L, ...)

\method{screeplot}{vorn_tree}(x, k = NULL, main = NULL,
          xlab = "number of clusters k", ylab = NULL, ...)
}
\arguments{
  \item{tree, object}{a tree from \code{\link{grow_tree}}.}
  \item{x}{a tree for \code{screeplot}; a \code{summary.vorn_tree} for
    \code{print}.}
  \item{k}{the chosen number of clusters, marked on the plot.}
  \item{digits}{significant digits of the printed criteria.}
  \item{main, xlab, ylab}{titles; by default the criterion's name.}
  \item{\dots}{passed to \code{\link{plot}} by \code{screeplot}; ignored
    otherwise.}
}
\details{
  The partition into \eqn{k} clusters is the one \code{\link{cut_tree}}
  gives, and the one \code{grow_tree(..., max_leaves = k)} grows. Its
  criterion is the sum of its clusters' criteria (divisor 1), added in the
  tree's order (each node split above the clusters adds its left
  subtree's total to its right's), so it has the same bits whether the
  tree is cut or grown to \eqn{k} leaves;
  \code{explained} is the share of the root's criterion that the \eqn{k}
  clusters remove, and \code{decrease} what the \eqn{k}-th split removes.
  A \eqn{k} after which the decreases become small is a natural choice,
  as with a scree plot; \code{\link{prune_tree}} then keeps that cut.
}
\value{
  \code{partition_table}: a data frame with columns \code{k},
  \code{criterion}, \code{explained}, \code{decrease} (\code{NA} for
  \eqn{k = 1}), and the \code{node} split to go from \eqn{k - 1} to
  \eqn{k} clusters with its \code{variable}. \code{summary}: an object of
  class \code{summary.vorn_tree} holding the tree and that table.
  \code{screeplot}: the table, invisibly.
}
\seealso{\code{\link{prune_tree}}, \code{\link{cut_tree}}.}
\examples{
tree <- grow_tree(USArrests, scale = TRUE)
summary(tree)
screeplot(tree, k = 3)
partition_table(tree)
}
\keyword{cluster}
