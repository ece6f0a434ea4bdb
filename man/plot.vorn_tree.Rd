\name{plot.vorn_tree}
\alias{plot.vorn_tree}
\title{Plot a Clustering Tree}
\description{
  Draws a \code{vorn_tree} like a dendrogram, with base graphics: each split
  node stands at the height of its criterion (divisor 1) and the leaves at
  0; each split is labelled with the rule of its left branch, and each leaf
  with its number and size.
}
\usage{
\method{plot}{vorn_tree}(x, digits = 3L, main = NULL, ylab = NULL, cex = 0.8,
     leaf_labels = TRUE, ...)
}
\arguments{
  \item{x}{a tree from \code{\link{grow_tree}}.}
  \item{digits}{significant digits of the thresholds in the rules.}
  \item{main, ylab}{title and axis label; by default the tree's size and the
    criterion's name.}
  \item{cex}{size of the rule and leaf labels.}
  \item{leaf_labels}{whether to label the leaves.}
  \item{\dots}{passed to \code{\link{plot.window}}.}
}
\details{
  A rule too wide for its split's bar is replaced by the split's node number
  in brackets; \code{print} lists every rule. Leaves are spaced evenly from
  left to right in the tree's order, each
  inner node midway above its two children. A split node is drawn no higher
  than its parent (the criterion cannot rise from a node to its children, but
  rounding could make it do so in the last bits).
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{as.dendrogram.vorn_tree}} for R's own dendrogram
  plots.}
\examples{
plot(grow_tree(iris[, 1:4]))
}
\keyword{hplot}
