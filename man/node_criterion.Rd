\name{node_criterion}
\alias{node_criterion}
\title{Node Criterion of a Data Set}
\description{
  The impurity of a set of observations, measured on their own variables:
  the within-node sum of squared deviations (continuous criterion) or the
  number of observations times the summed entropies of the variables'
  category codes (categorical criterion), divided by \code{divisor}.
}
\usage{
node_criterion(x, criterion = c("continuous", "categorical"),
               categories = NULL, divisor = NULL, k = NULL)
}
\arguments{
  \item{x}{the observations: a numeric matrix or a data frame of numeric
    columns (one row per observation), or a numeric vector (one variable).
    With the categorical criterion, factors are accepted and stand for their
    level codes \code{1, 2, ...}. Missing and infinite values are not
    accepted.}
  \item{criterion}{\code{"continuous"} or \code{"categorical"}; may be
    abbreviated.}
  \item{categories}{categorical criterion only: the number of categories.
    Every value of \code{x} must be a whole-number code in
    \code{1..categories}. Inferred from the data when left out: the largest
    code, or the largest number of factor levels if that is greater.
    Categories that no observation carries change no result.}
  \item{divisor}{a non-zero whole number by which the criterion is divided;
    by default the number of observations.}
  \item{k}{the former name of \code{categories}; it still works, with a
    warning that says what to write.}
}
\details{
  For \eqn{N} observations of \eqn{p} variables the continuous criterion is
  \eqn{(N - 1) \sum_j s_j^2} (with \eqn{s_j^2} the unbiased variance of
  variable \eqn{j}), that is the within-node sum of squared deviations; the
  categorical criterion is \eqn{N \sum_j H_j}, with \eqn{H_j} the entropy in
  nats of variable \eqn{j}'s codes, where a category takes part only if its
  share exceeds \eqn{10^{-5}}. The library forms both in a fixed order, so
  the result is reproducible to the last bit; it is not always the closest
  double to the mathematical value (for example the share of a category
  that all observations carry is \eqn{N} additions of \eqn{1/N}, which need
  not be exactly 1).

  The continuous criterion needs at least 2 observations, the categorical
  one at least 1.
}
\value{A single number.}
\seealso{\code{\link{best_split}}, \code{\link{grow_tree}}.}
\examples{
node_criterion(iris[, 1:4])                 # divided by n = 150
node_criterion(iris[, 1:4], divisor = 1)    # the total sum of squares
node_criterion(iris$Species, "categorical") # 150 * log(3) / 150
}
\keyword{cluster}
