\name{plot.vorn_tree}
\alias{plot.vorn_tree}
\title{Plot a Clustering Tree}
\description{
  Draws a \code{vorn_tree} like a dendrogram, with base graphics: each split
  node stands at the total criterion (divisor 1) of the partition its split
  refines and the leaves at 0; each split is labelled with the rule of its
  left branch, and each leaf with its number (or, with \code{k}, its
  cluster's) and size. Rules of standardised trees are shown in the
  variables' original units.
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
    name of the total criterion.}
  \item{cex}{size of the rule and leaf labels.}
  \item{leaf_labels}{whether to label the leaves.}
  \item{col}{colours of the \code{k} clusters (recycled), or of the whole
    tree when \code{k} is \code{NULL}; by default
    \code{hcl.colors(k, "Dark 3")} and black.}
  \item{\dots}{passed to \code{\link{plot.window}}.}
}
\details{
  The heights are those of \code{\link{cut_tree}}: cutting the drawing at a
  height gives the partition of \code{cut_tree(x, h = )}, and the splits
  stand in the order in which \code{grow_tree(max_leaves = )} makes them.
  The height axis runs from 0 to its first tick at or above the root.

  Every label stays inside the plot region, off the axis, and overlaps no
  other label and no branch. Rules are placed from the highest split down,
  each above its bar and within the width of its subtree's leaves; a
  factor's rule that is wider lists fewer of its levels, ending in
  \code{...}; a rule that still does not fit or would overlap is shortened
  to its split's node number in brackets, or left out when even that does
  not fit, and the subtitle, wrapped to the device's width, says so
  (\code{print} and \code{\link{cluster_rules}} give every rule in full).
  Leaf labels turn upright when they are wider than a leaf's share of the
  width, which keeps trees of 30 leaves and more readable on a page-sized
  device. Leaves are spaced evenly from left to right in the tree's order,
  each inner node midway above its two children. Checked at 7 by 5 inches
  (110 dpi) and at 1000 by 650 pixels with 4 to 30 leaves and long level
  names.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{as.dendrogram.vorn_tree}} for R's own dendrogram
  plots.}
\examples{
plot(grow_tree(iris[, 1:4]))
plot(grow_tree(USArrests, scale = TRUE, min_size = 3, max_depth = 5), k = 4)
}
\keyword{hplot}
