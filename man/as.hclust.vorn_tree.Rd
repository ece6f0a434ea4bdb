\name{as.hclust.vorn_tree}
\alias{as.hclust.vorn_tree}
\alias{as.party.vorn_tree}
\title{Clustering Tree as an hclust or a party}
\description{
  Turns a \code{vorn_tree} into an \code{\link{hclust}} object of its
  observations, or (with the \pkg{partykit} package) into a
  \code{party}, for the tools of those classes.
}
\usage{
\method{as.hclust}{vorn_tree}(x, ...)

\method{as.party}{vorn_tree}(obj, ...)
}
\arguments{
  \item{x, obj}{a tree from \code{\link{grow_tree}}.}
  \item{\dots}{ignored.}
}
\details{
  In the \code{hclust}, the observations of one leaf merge at height 0 and
  each split node merges its two children at its height (as in
  \code{\link{plot.vorn_tree}}), so \code{cutree(as.hclust(tree), k)} gives
  the partition of \code{cut_tree(tree, k)}, with clusters numbered in
  order of their first observation. Labels are the data's row names.

  The \code{party} has the tree's nodes (numbered as in \code{print}),
  its rules, with numeric cut points in the variables' original units, and
  each observation's leaf, so partykit's \code{print}, \code{plot} and
  \code{predict(type = "node")} work. For standardised trees the rules
  are the standardised cut points converted back, which can differ from
  them in the last bits; \code{\link{predict.vorn_tree}} applies the exact
  rule.
}
\value{An \code{hclust}; a \code{party}.}
\seealso{\code{\link{as.dendrogram.vorn_tree}}, \code{\link{cut_tree}}.}
\examples{
tree <- grow_tree(USArrests, scale = TRUE)
hc <- as.hclust(tree)
table(cutree(hc, 3), cut_tree(tree, 3))
plot(hc, cex = 0.6)
if (requireNamespace("partykit", quietly = TRUE)) {
  party <- partykit::as.party(tree)
  party
  plot(party)
}
}
\keyword{cluster}
