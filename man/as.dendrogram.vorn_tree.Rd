\name{as.dendrogram.vorn_tree}
\alias{as.dendrogram.vorn_tree}
\title{Clustering Tree as a Dendrogram}
\description{
  Turns a \code{vorn_tree} into an object of R's class
  \code{\link{dendrogram}}, for \code{plot}, \code{cut}, \code{str} and the
  other dendrogram tools.
}
\usage{
\method{as.dendrogram}{vorn_tree}(object, digits = 3L, ...)
}
\arguments{
  \item{object}{a tree from \code{\link{grow_tree}}.}
  \item{digits}{significant digits of the thresholds in the edge texts.}
  \item{\dots}{ignored.}
}
\details{
  Every split node of the tree becomes a node of the dendrogram at its
  height in \code{\link{plot.vorn_tree}}, the total criterion of the
  partition its split refines (see \code{\link{cut_tree}}), and the
  leaves stand at height 0; so
  \code{cut(d, h = h)} cuts the tree where \code{\link{cut_tree}} does. The leaves are
  the tree's leaves, not single observations: each is labelled with its
  leaf number and size, and its value is its position from the left (which
  is its leaf number). Each
  branch carries its split rule as \code{"edgetext"}.
}
\value{A \code{dendrogram}.}
\seealso{\code{\link{plot.vorn_tree}}, \code{\link{as.hclust.vorn_tree}}
  for a tree of the observations.}
\examples{
d <- as.dendrogram(grow_tree(iris[, 1:4]))
d
plot(d)
}
\keyword{cluster}
