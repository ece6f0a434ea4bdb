\name{as.hclust.vorn_tree}
\alias{as.hclust.vorn_tree}
\alias{as.party.vorn_tree}
\alias{print.vorn_party}
\title{Clustering Tree as an hclust or a party}
\description{
  Turns a \code{vorn_tree} into an \code{\link{hclust}} object of its
  observations, or (with the \pkg{partykit} package) into a
  \code{party} whose leaves carry their observations, for the tools of
  those classes.
}
\usage{
\method{as.hclust}{vorn_tree}(x, ...)

\method{as.party}{vorn_tree}(obj, variables = NULL, ...)

\method{print}{vorn_party}(x, FUN = NULL, ...)
}
\arguments{
  \item{x, obj}{a tree from \code{\link{grow_tree}}; for \code{print}, a
    party from \code{as.party}.}
  \item{variables}{the names of the variables each leaf carries as its
    response; by default all of them.}
  \item{FUN}{as in \pkg{partykit}'s \code{print} of a \code{constparty}:
    the text of each leaf; by default its size, \code{n = 42}.}
  \item{\dots}{ignored by \code{as.hclust} and \code{as.party}; passed on
    by \code{print}.}
}
\details{
  In the \code{hclust}, the observations of one leaf merge at height 0 and
  each split node merges its two children at its height (as in
  \code{\link{plot.vorn_tree}}), so \code{cutree(as.hclust(tree), k)} gives
  the partition of \code{cut_tree(tree, k)}, with clusters numbered in
  order of their first observation. Labels are the data's row names. With
  frequency weights the objects are the rows of the data, each once.

  The \code{party} (a \code{constparty}) has the tree's nodes (numbered as
  in \code{print}), its rules, with numeric cut points in the variables'
  original units, and each observation's leaf; its response is the chosen
  variables themselves, in the data's units. So partykit's \code{print}
  shows each leaf's size, \code{plot} draws in every leaf a box plot of
  each numeric variable and a bar plot of each factor (partykit's
  \code{node_mvar}; \code{tp_args = list(which = ...)} picks variables),
  with one variable chosen \code{node_boxplot} and \code{node_barplot}
  apply directly, and \code{predict(type = "node")} works. With frequency
  weights each row of positive weight is one observation of the party
  carrying its count as a case weight (\code{"(weights)"}), so sizes and
  shares count people. For standardised trees the rules are the
  standardised cut points converted back, which can differ from them in
  the last bits; \code{\link{predict.vorn_tree}} applies the exact rule.
}
\value{An \code{hclust}; a \code{party}.}
\seealso{\code{\link{as.dendrogram.vorn_tree}}, \code{\link{cut_tree}}.}
\examples{
tree <- grow_tree(USArrests, scale = TRUE)
hc <- as.hclust(tree)
table(cutree(hc, 3), cut_tree(tree, 3))
plot(hc, cex = 0.6)
if (requireNamespace("partykit", quietly = TRUE)) {
  party <- partykit::as.party(prune_tree(tree, k = 4))
  party
  plot(party)
  murder <- partykit::as.party(prune_tree(tree, k = 4), variables = "Murder")
  plot(murder, terminal_panel = partykit::node_boxplot)
}
}
\keyword{cluster}
