\name{predict.vorn_tree}
\alias{predict.vorn_tree}
\alias{fitted.vorn_tree}
\alias{nobs.vorn_tree}
\title{Assign Observations to the Leaves or Clusters of a Tree}
\description{
  Sends observations down a \code{vorn_tree} by its split rules and gives
  the leaf, or the cluster of a cut into \code{k} clusters, that each one
  reaches. \code{fitted} gives those of the observations the tree was grown
  from, \code{nobs} their number.
}
\usage{
\method{predict}{vorn_tree}(object, newdata, type = c("leaf", "cluster"), k = NULL, ...)

\method{fitted}{vorn_tree}(object, k = NULL, ...)

\method{nobs}{vorn_tree}(object, ...)
}
\arguments{
  \item{object}{a tree from \code{\link{grow_tree}}.}
  \item{newdata}{a matrix or data frame holding the tree's variables
    (matched by column name, or by position when it has no column names;
    two columns of one needed name are refused as ambiguous), or one
    observation as a vector; without it, the observations the tree was
    grown from. Factor variables are matched by level name (a level the
    tree has not seen is an error), numeric codes must lie in
    \code{1..categories} of the tree. For a tree grown from a formula, its
    terms (such as \code{log(Income)}) are computed from a data frame that
    does not hold them.
    A row missing a split's variable (\code{NA}, \code{NaN}) goes by the
    split's surrogates, else to its blind side, as the tree's own rows went
    (see \code{\link{grow_tree}}), whatever its \code{na_action}.
    Standardised trees standardise
    \code{newdata} as they did their data.}
  \item{type}{\code{"leaf"} for leaf numbers, \code{"cluster"} for the
    clusters of the cut into \code{k}; giving \code{k} alone means
    \code{"cluster"}.}
  \item{k}{the number of clusters, as in \code{\link{cut_tree}}.}
  \item{\dots}{ignored.}
}
\details{
  At each split an observation goes left when its value is below the
  split's \code{cutpoint}, or equal to it when the split is
  \code{inclusive} (see \code{\link{best_split}}); at a subset split of an
  unordered factor it goes left when its level is in the split's left set
  (\code{left_levels} in the tree's \code{frame}), so a level that the
  node's own observations did not carry goes right. The observations the tree
  was grown from reach exactly the leaves they were put in, and
  \code{predict(tree, x, k = k)} equals \code{cut_tree(tree, k)}.
}
\value{
  An integer vector: the leaf number (\code{1, 2, ...} from left to right)
  or the cluster of each observation, named by its row name when
  \code{newdata} has row names. \code{nobs}: the number of observations the
  tree was grown from.
}
\seealso{\code{\link{grow_tree}}, \code{\link{cut_tree}}.}
\examples{
tree <- grow_tree(iris[, 1:4])
predict(tree, data.frame(Sepal.Length = c(5, 7), Sepal.Width = 3,
                         Petal.Length = c(1.5, 6), Petal.Width = c(0.2, 2)))
predict(tree, iris[c(1, 51, 101), ], type = "cluster", k = 3)
table(fitted(tree))
nobs(tree)

# Factors are matched by level name; subset splits send levels by their set.
people <- as.data.frame(HairEyeColor)
people <- people[rep(seq_len(nrow(people)), people$Freq), 1:3]
tree <- grow_tree(people, "categorical", max_depth = 2, threads = 2)
predict(tree, data.frame(Hair = c("Blond", "Black"), Eye = c("Blue", "Hazel"),
                         Sex = c("Female", "Male")))
}
\keyword{cluster}
