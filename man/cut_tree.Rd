\name{cut_tree}
\alias{cut_tree}
\title{Cut a Clustering Tree into Clusters}
\description{
  Cuts a \code{vorn_tree} into \code{k} clusters, or at height \code{h},
  and gives each observation its cluster, as \code{\link{cutree}} does for
  \code{hclust} trees.
}
\usage{
cut_tree(tree, k = NULL, h = NULL)
}
\arguments{
  \item{tree}{a tree from \code{\link{grow_tree}}.}
  \item{k}{numbers of clusters, whole numbers from 1 to the number of
    leaves. A larger \code{k} is refused with the ways to grow a tree of
    more leaves.}
  \item{h}{heights at which to cut (total criteria, divisor 1); used when
    \code{k} is \code{NULL}.}
}
\details{
  The clusters are those that growth best first makes: starting from the
  root as the one cluster, the cluster whose split lowers the total
  criterion most, \eqn{m (g - c)} for a node of \eqn{m} observations with
  node criterion \eqn{g} and split criterion \eqn{c} (both divided by
  \eqn{m}, computed as the tree engine does), is replaced by its two
  children, the cluster made first among equal decreases, until there are
  \code{k} clusters. So \code{cut_tree(tree, k)} is, bit for bit, the
  partition of \code{grow_tree(..., max_leaves = k)} with the same other
  arguments, and \code{\link{prune_tree}}, \code{\link{partition_table}},
  \code{summary}, \code{\link{cluster_rules}},
  \code{\link{cluster_profiles}}, \code{predict} and \code{plot} follow
  the same order. The cut into \code{k + 1} clusters refines the cut into
  \code{k}.

  Heights follow that order too: each split stands at the total criterion
  of the partition it refines (the criterion of \code{partition_table} for
  one cluster fewer; the root at its own criterion), so heights fall from
  split to split and from every node to its children. Cutting at height
  \code{h} undoes every split that stands above \code{h}: it gives the
  partition of the fewest clusters whose total criterion is at most
  \code{h}, and \code{cutree(as.hclust(tree), k)} agrees with
  \code{cut_tree(tree, k)}. Clusters are numbered from left to right; with
  as many clusters as leaves they are the leaf numbers of
  \code{\link{grow_tree}}. (\code{cutree} numbers clusters in the order of
  their first observation instead.) With frequency weights there is one
  value per row of the data.
}
\value{
  For one \code{k} or \code{h}, an integer vector with the cluster of each
  observation the tree was grown from (\code{NA} for rows dropped by
  \code{na_action}), named by the data's row names when there are any. For
  several, a matrix with one column per value.
}
\seealso{\code{\link{partition_table}} to choose \code{k},
  \code{\link{prune_tree}}, \code{\link{predict.vorn_tree}} for new
  observations.}
\examples{
tree <- grow_tree(iris[, 1:4])
table(cluster = cut_tree(tree, 3), species = iris$Species)
head(cut_tree(tree, k = 2:4))
table(cut_tree(tree, h = 150))
# The cut into 3 is the tree grown best first to 3 leaves.
identical(cut_tree(tree, 3), grow_tree(iris[, 1:4], max_leaves = 3)$where)
}
\keyword{cluster}
