\name{node_criterion}
\alias{node_criterion}
\title{Node Criterion of a Data Set}
\description{
  The impurity of a set of observations, measured on their own variables:
  the within-node sum of squared deviations (continuous criterion) or the
  number of observations times the summed entropies of the variables'
  category codes (categorical criterion), or for a table of both a
  weighted sum of each variable's term of its kind (mixed criterion),
  divided by \code{divisor}.
}
\usage{
node_criterion(x, criterion = c("auto", "continuous", "categorical", "mixed"),
               categories = NULL, divisor = NULL, k = NULL,
               variable_weights = NULL)
}
\arguments{
  \item{x}{the observations: a numeric matrix or a data frame (one row per
    observation) of numeric, factor, character and logical columns, or a
    vector (one variable). Factors stand for their level codes
    \code{1, 2, ...}. Missing and infinite values are not accepted; other
    column types (dates, complex numbers, lists) are refused with a message
    that says how to convert them.}
  \item{criterion}{\code{"auto"} (the default: continuous for numbers
    only, categorical for categories only or for numeric codes with
    \code{categories} given, mixed for both or with
    \code{variable_weights}), \code{"continuous"}, \code{"categorical"} or
    \code{"mixed"}; may be abbreviated.}
  \item{variable_weights}{mixed criterion: \code{NULL} for the default
    weights (see Details) or one weight of 0 or more per variable, in their
    order or named by every variable.}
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

  The mixed criterion is, over the numeric variables in column order,
  \eqn{C = (N - 1) \sum_j w_j s_j^2}, over the categorical ones
  \eqn{K = N \sum_j w_j H_j}, and \eqn{(C + K) / divisor}, each product and
  sum rounded in that order. The default weights are 1 over each
  variable's term over the whole of \code{x} (\eqn{(N - 1) s_j^2} or
  \eqn{N H_j}), 0 for a constant variable, so the criterion with divisor 1
  is about the number of non-constant variables. With every variable of
  one kind and every weight 1 it is that kind's criterion, bit for bit.

  The continuous and mixed criteria need at least 2 observations when a
  variable is numeric, the categorical one at least 1.
}
\value{A single number.}
\seealso{\code{\link{best_split}}, \code{\link{grow_tree}}.}
\examples{
node_criterion(iris[, 1:4])                 # divided by n = 150
node_criterion(iris[, 1:4], divisor = 1)    # the total sum of squares
node_criterion(iris$Species, "categorical") # 150 * log(3) / 150
node_criterion(iris, divisor = 1)           # mixed: 5 variables' worth
}
\keyword{cluster}
