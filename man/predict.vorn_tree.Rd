\name{predict.vorn_tree}
\alias{predict.vorn_tree}
\title{Assign Observations to the Leaves of a Clustering Tree}
\description{
  Sends observations down a \code{vorn_tree} by its split rules and gives
  the leaf, or the cluster of a cut into \code{k} clusters, that each one
  reaches.
}
\usage{
\method{predict}{vorn_tree}(object, newdata, k = NULL, ...)
}
\arguments{
  \item{object}{a tree from \code{\link{grow_tree}}.}
  \item{newdata}{a numeric matrix or data frame holding the tree's variables
    (matched by column name, or by position when it has no column names),
    or one observation as a vector; without it, the observations the tree
    was grown from. Factor variables are matched by level name; a level the
    tree has not seen is an error. Missing values are not accepted.}
  \item{k}{\code{NULL} for leaves, or a number of clusters, as in
    \code{\link{cut_tree}}.}
  \item{\dots}{ignored.}
}
\details{
  At each split an observation goes left when its value is below the
  split's \code{cutpoint}, or equal to it when the split is
  \code{inclusive} (see \code{\link{best_split}}). The observations the tree
  was grown from reach exactly the leaves they were put in, and
  \code{predict(tree, x, k = k)} equals \code{cut_tree(tree, k)}.
}
\value{
  An integer vector: the leaf (node number) of each observation, or its
  cluster when \code{k} is given.
}
\seealso{\code{\link{grow_tree}}, \code{\link{cut_tree}}.}
\examples{
tree <- grow_tree(iris[, 1:4])
predict(tree, data.frame(Sepal.Length = c(5, 7), Sepal.Width = 3,
                         Petal.Length = c(1.5, 6), Petal.Width = c(0.2, 2)))
predict(tree, iris[c(1, 51, 101), ], k = 3)
}
\keyword{cluster}
