\name{best_split}
\alias{best_split}
\alias{print.vorn_split}
\title{Best Binary Split of a Data Set}
\description{
  The single binary split of a set of observations that lowers the node
  criterion most: one variable, and a cut in the ascending order of its
  values that leaves at least two observations on each side, or, for an
  unordered factor under the categorical or mixed criterion, a subset of
  its levels.
}
\usage{
best_split(x, criterion = c("auto", "continuous", "categorical", "mixed"),
           categories = NULL, threads = default_threads(),
           factor_splits = c("subset", "order", "prefix"), k = NULL,
           progress = getOption("vorn.progress", interactive()),
           variable_weights = NULL)

\method{print}{vorn_split}(x, digits = getOption("digits"), ...)
}
\arguments{
  \item{x}{for \code{best_split}, the observations, as in
    \code{\link{node_criterion}}: at least 3 rows; for \code{print}, a
    \code{vorn_split} object.}
  \item{criterion, categories, k, variable_weights}{as in
    \code{\link{node_criterion}} (\code{k} is the former name of
    \code{categories}); a mixed table is split as the root of
    \code{\link{grow_tree}} with \code{min_size = 2} is.}
  \item{threads}{the number of threads the search works on; the answer is
    the same, bit for bit, for every number (see \code{\link{grow_tree}}).}
  \item{factor_splits}{\code{"subset"} (the default) splits an unordered
    factor by the best subset of its levels, \code{"order"} along its codes
    as the library's \code{split} does, \code{"prefix"} tries only the
    prefixes of an ordering of its levels (see \code{\link{grow_tree}}).}
  \item{progress}{show where a search that runs past about 2 seconds
    stands (see \code{\link{grow_tree}}).}
  \item{digits}{significant digits of the printed criteria.}
  \item{\dots}{ignored.}
}
\details{
  A split's worth is the \emph{split criterion}: the node criterion of the
  left child plus that of the right child, each over all variables and each
  divided by the number of observations \eqn{n} of \code{x}. Every variable
  and every cut between two different neighbouring values is tried; a cut
  counts only if its split criterion is strictly below the node criterion;
  of equal split criteria the cut with fewer observations on the left, then
  the lower-numbered variable, wins. The library reports the threshold as the
  midpoint \code{(a + b) * 0.5} of the two neighbouring values \code{a < b}
  at the cut. That rounded midpoint can equal \code{a} or \code{b} when they
  are adjacent doubles (and is infinite when \code{a + b} overflows), so
  \code{best_split} rebuilds the cut itself and returns \code{left}, the
  exact set of observations the library put on the left, together with a
  rule (\code{cutpoint}, \code{inclusive}) that reproduces it.

  With \code{factor_splits = "subset"} every unordered factor offers every
  partition of its levels into two sets as well, scored the same way (see
  \code{\link{grow_tree}} for the order in which candidates are met); with
  \code{factor_splits = "order"}, or without unordered factors, the answer
  is the library's \code{split}, bit for bit.
}
\value{
  An object of class \code{vorn_split}, a list with
  \item{variable}{the name of the split variable (\code{V1}, \code{V2},
    \dots when \code{x} has no column names);}
  \item{index}{its column number;}
  \item{threshold}{the library's threshold (\code{NaN} for a subset split);}
  \item{criterion}{the split criterion;}
  \item{node_criterion}{the node criterion of \code{x} with divisor \eqn{n};}
  \item{found}{\code{TRUE} when a cut lowers the node criterion. When it is
    \code{FALSE} the library's answer stands as it gave it (variable 1, the
    criterion equal to the node criterion) and \code{left} and \code{rule}
    are \code{NULL};}
  \item{left}{a logical vector, \code{TRUE} for the observations that go
    left;}
  \item{cutpoint, inclusive}{an observation goes left when its value is
    below \code{cutpoint}, or equal to it when \code{inclusive} is
    \code{TRUE} (\code{NaN} and \code{FALSE} for a subset split);}
  \item{left_levels}{for a subset split the codes of the levels that go
    left, else \code{integer(0)};}
  \item{rule}{the rules of the two sides as text (factor variables list
    the levels present on each side);}
  \item{n}{the number of observations.}
}
\seealso{\code{\link{grow_tree}}, which splits repeatedly.}
\examples{
s <- best_split(iris[, 1:4])
s
table(s$left, iris$Species)

# Categorical: the passengers of the Titanic, one row each.
passengers <- as.data.frame(Titanic)
passengers <- passengers[rep(seq_len(nrow(passengers)), passengers$Freq), 1:4]
best_split(passengers, "categorical", threads = 2)
best_split(passengers, "categorical", threads = 2, factor_splits = "order")

# Mixed: the species beside the measurements.
best_split(iris, threads = 2)
}
\keyword{cluster}
