\name{plot.vorn_tree}
\alias{plot.vorn_tree}
\title{Plot a Clustering Tree}
\description{
  Draws a \code{vorn_tree} like a dendrogram, with base graphics: each split
  node stands at the height of its criterion (divisor 1) and the leaves at
  0; each split is labelled with the rule of its left branch, and each leaf
  with its number (or, with \code{k}, its cluster's) and size. Rules of
  standardised trees are shown in the variables' original units.
}
\usage{
\method{plot}{vorn_tree}(x, k = NULL, digits = 3L, main = NULL, ylab = NULL, cex = 0.8,
     leaf_labels = TRUE, col = NULL, ...)
}
\arguments{
  \item{x}{a tree from \code{\link{grow_tree}}.}
  \item{k}{a number of clusters: each cluster of \code{cut_tree(x, k)} is
    drawn in its own colour, and the leaves carry their cluster number.}
  \item{digits}{significant digits of the thresholds in the rules.}
  \item{main, ylab}{title and axis label; by default the tree's size and the
    criterion's name.}
  \item{cex}{size of the rule and leaf labels.}
  \item{leaf_labels}{whether to label the leaves.}
  \item{col}{colours of the \code{k} clusters (recycled), or of the whole
    tree when \code{k} is \code{NULL}; by default
    \code{hcl.colors(k, "Dark 3")} and black.}
  \item{\dots}{passed to \code{\link{plot.window}}.}
}
\details{
  No label overlaps another. Rules are placed from the highest split down;
  a rule that would overlap a rule already placed is shortened to its
  split's node number in brackets, or left out when even that does not
  fit, and the subtitle says so (\code{print} lists every rule). Leaf
  labels turn upright when they are wider than a leaf's share of the
  width, which keeps trees of 30 leaves and more readable on a
  page-sized device. Leaves are spaced evenly from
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
plot(grow_tree(USArrests, scale = TRUE, min_size = 3, max_depth = 5), k = 4)
}
\keyword{hplot}
