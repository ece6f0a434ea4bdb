\name{cluster_profiles}
\alias{cluster_profiles}
\alias{print.vorn_profiles}
\title{Profiles of the Clusters of a Tree}
\description{
  What each cluster of a cut into \code{k} clusters looks like: its size,
  the mean and standard deviation of each continuous variable, and for
  categorical variables the modal level and the share of every level.
}
\usage{
cluster_profiles(tree, k = NULL)

\method{print}{vorn_profiles}(x, digits = 3L, ...)
}
\arguments{
  \item{tree}{a tree from \code{\link{grow_tree}}.}
  \item{k}{the number of clusters, as in \code{\link{cut_tree}}; by default
    the number of leaves.}
  \item{x}{a \code{vorn_profiles} object.}
  \item{digits}{significant digits of the printed values.}
  \item{\dots}{ignored.}
}
\details{
  Means and standard deviations are in the variables' own units, also when
  the tree was grown with \code{scale = TRUE}. Under the categorical
  criterion every variable is categorical; numeric codes stand for
  themselves as levels.
}
\value{
  An object of class \code{vorn_profiles}: a list with \code{k},
  \code{size} (observations per cluster), and \code{means} and \code{sds}
  (matrices, clusters by variables) for a continuous tree, or
  \code{shares} (per variable a matrix of level shares, clusters by
  levels) and \code{modal} (clusters by variables) for a categorical one.
}
\seealso{\code{\link{cut_tree}}.}
\examples{
cluster_profiles(grow_tree(USArrests, scale = TRUE), 3)

passengers <- as.data.frame(Titanic)
passengers <- passengers[rep(seq_len(nrow(passengers)), passengers$Freq), 1:4]
cluster_profiles(grow_tree(passengers, "categorical", max_depth = 2), 3)
}
\keyword{cluster}
