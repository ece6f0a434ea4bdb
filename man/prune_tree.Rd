\name{prune_tree}
\alias{prune_tree}
\title{Prune a Clustering Tree}
\description{
  Keeps the top of a tree: the cut into \code{k} clusters, or the splits
  that lower the criterion by at least \code{min_decrease}.
}
\usage{
prune_tree(tree, k = NULL, min_decrease = NULL)
}
\arguments{
  \item{tree}{a tree from \code{\link{grow_tree}}.}
  \item{k}{the number of clusters (leaves) to keep.}
  \item{min_decrease}{keep a split only when its parent's split is kept and
    it lowers the tree's total criterion by at least this share of the
    root's, the rule of \code{\link{grow_tree}}.}
}
\details{
  Give exactly one of \code{k} and \code{min_decrease}. The result is a
  tree of the same class whose nodes, cuts and bits are the original's;
  the nodes that lose their split become leaves. Pruned to \code{k}, its
  leaves are the clusters of \code{cut_tree(tree, k)} and its frame is that
  of the tree grown with \code{max_leaves = k}; pruned by
  \code{min_decrease}, it is the tree \code{grow_tree} grows with that
  \code{min_decrease} (when it is at least the original's). The name
  \code{prune_tree} avoids the generic \code{prune} of the \pkg{rpart}
  package.
}
\value{A \code{vorn_tree}.}
\seealso{\code{\link{partition_table}} to choose \code{k}.}
\examples{
tree <- grow_tree(USArrests, scale = TRUE)
prune_tree(tree, k = 3)
prune_tree(tree, min_decrease = 0.05)
}
\keyword{cluster}
