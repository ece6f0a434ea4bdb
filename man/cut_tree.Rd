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
    leaves.}
  \item{h}{heights at which to cut (criteria with divisor 1); used when
    \code{k} is \code{NULL}.}
}
\details{
  Starting from the root as the one cluster, the split cluster that stands
  highest (the largest criterion with divisor 1, the lower node number on a
  tie) is replaced by its two children until there are \code{k} clusters.
  Since criteria never rise from a node to its children, this is the cut of
  the tree's dendrogram at one height, and the cut into \code{k + 1}
  clusters refines the cut into \code{k}. Cutting at height \code{h} undoes
  every split that stands above \code{h}. Clusters are numbered from left
  to right; with as many clusters as leaves they are the leaf numbers of
  \code{\link{grow_tree}}. (\code{cutree} numbers clusters in the order of
  their first observation instead.)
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
table(cut_tree(tree, h = 50))
}
\keyword{cluster}
