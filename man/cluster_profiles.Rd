\name{cluster_profiles}
\alias{cluster_profiles}
\alias{print.vorn_profiles}
\alias{format.vorn_profiles}
\alias{as.data.frame.vorn_profiles}
\title{Profiles of the Clusters of a Tree}
\description{
  What each cluster of a cut into \code{k} clusters looks like: its size and
  criterion, the mean and standard deviation of each continuous variable,
  and for categorical variables the modal level and the share of every
  level; as a short print, or as a tidy data frame.
}
\usage{
cluster_profiles(tree, k = NULL)

\method{print}{vorn_profiles}(x, digits = 3L, ...)

\method{format}{vorn_profiles}(x, digits = 3L, ...)

\method{as.data.frame}{vorn_profiles}(x, row.names = NULL, optional = FALSE,
              levels = FALSE, ...)
}
\arguments{
  \item{tree}{a tree from \code{\link{grow_tree}}.}
  \item{k}{the number of clusters, as in \code{\link{cut_tree}}; by default
    the number of leaves.}
  \item{x}{a \code{vorn_profiles} object.}
  \item{digits}{significant digits of the printed values.}
  \item{row.names}{row names of the data frame; by default 1, 2, ...}
  \item{optional}{ignored (the columns have fixed names).}
  \item{levels}{\code{FALSE} for one row per cluster and variable,
    \code{TRUE} for one row per cluster, categorical variable and level.}
  \item{\dots}{ignored.}
}
\details{
  Means and standard deviations are in the variables' own units, also when
  the tree was grown with \code{scale = TRUE}. Under the categorical
  criterion every variable is categorical; numeric codes stand for
  themselves as levels. With frequency weights every count is an
  observation. \code{print} shows one line per cluster (its size, then a
  cell per variable: mean (sd), or modal level (its share)); \code{format}
  gives those cells as a character matrix. \code{as.data.frame} gives one
  row per cluster and variable with columns \code{cluster}, \code{size},
  \code{criterion}, \code{variable}, \code{mean} and \code{sd}
  (continuous variables) and \code{modal} and \code{share} (categorical
  ones), \code{NA} where a column does not apply; with \code{levels =
  TRUE}, one row per cluster, categorical variable and level, with columns
  \code{cluster}, \code{size}, \code{variable}, \code{level} and
  \code{share}.
}
\value{
  An object of class \code{vorn_profiles}: a list with \code{k},
  \code{size} (observations per cluster), \code{criterion} (each
  cluster's, divisor 1), \code{names} (the variables) and
  \code{categorical} (which variables are), \code{means} and \code{sds}
  (matrices, clusters by continuous variables), and \code{shares} (per
  categorical variable a matrix of level shares, clusters by levels) and
  \code{modal} (clusters by categorical variables); the parts of a kind
  the tree has no variable of are \code{NULL}.
}
\seealso{\code{\link{cut_tree}}, \code{\link{cluster_rules}}.}
\examples{
profiles <- cluster_profiles(grow_tree(USArrests, scale = TRUE), 3)
profiles
head(as.data.frame(profiles))

counts <- as.data.frame(Titanic)
titanic <- grow_tree(counts, "categorical", weights = Freq, max_depth = 2)
profiles <- cluster_profiles(titanic, 3)
profiles
subset(as.data.frame(profiles, levels = TRUE), variable == "Survived")
}
\keyword{cluster}
