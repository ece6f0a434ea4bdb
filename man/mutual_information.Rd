\name{mutual_information}
\alias{mutual_information}
\title{Pairwise Mutual Information of Categorical Variables}
\description{
  The symmetric matrix of the mutual information, in nats, between every two
  categorical variables, with each variable's entropy on the diagonal.
}
\usage{
mutual_information(x, categories = NULL, k = NULL)
}
\arguments{
  \item{x}{the observations: a data frame of factors or of whole-number
    codes, a matrix of codes, or one factor or vector of codes; no missing
    values; at least one row. Factors stand for their level codes.}
  \item{categories}{the number of categories; every code must lie in
    \code{1..categories}. Inferred from the data when left out: the largest
    code, or the largest number of factor levels if that is greater.}
  \item{k}{the former name of \code{categories}; it still works, with a
    warning that says what to write.}
}
\details{
  Shares are built by adding \eqn{1/n} once per observation, and a share
  takes part only if it exceeds \eqn{10^{-5}}. Variables that are
  independent in the sample give values at or near 0. The library's
  scratch memory grows with the square of the largest code present, not
  with \code{categories}.
}
\value{
  A \eqn{p \times p}{p x p} numeric matrix with the variables' names on both
  margins.
}
\seealso{\code{\link{node_criterion}}.}
\examples{
passengers <- as.data.frame(Titanic)
passengers <- passengers[rep(seq_len(nrow(passengers)), passengers$Freq), 1:4]
round(mutual_information(passengers), 4)
}
\keyword{cluster}
