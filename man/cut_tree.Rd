\name{cut_tree}
\alias{cut_tree}
\title{Cut a Clustering Tree into Clusters}
\description{
  Cuts a \code{vorn_tree} into \code{k} clusters and gives each observation
  its cluster.
}
\usage{
cut_tree(tree, k)
}
\arguments{
  \item{tree}{a tree from \code{\link{grow_tree}}.}
  \item{k}{the number of clusters, a whole number from 1 to the number of
    leaves.}
}
\details{
  Starting from the root as the one cluster, the split cluster that stands
  highest (the largest criterion with divisor 1, the lower node number on a
  tie) is
  replaced by its two children until there are \code{k} clusters. Since
  criteria never rise from a node to its children, this is the cut of the
  tree's dendrogram at one height, and the cut into \code{k + 1} clusters
  refines the cut into \code{k}. Cutting into as many clusters as there are
  leaves gives the leaves.
}
\value{
  An integer vector with the cluster (1 to \code{k}, numbered from left to
  right) of each observation the tree was grown from.
}
\seealso{\code{\link{predict.vorn_tree}} for new observations.}
\examples{
tree <- grow_tree(iris[, 1:4])
table(cluster = cut_tree(tree, 3), species = iris$Species)
}
\keyword{cluster}
