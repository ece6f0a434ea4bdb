\name{grow_tree}
\alias{grow_tree}
\alias{default_threads}
\alias{print.vorn_tree}
\title{Divisive Clustering Tree}
\description{
  Grows a binary clustering tree by repeated best splits: the root holds
  every observation, and each node is split by \code{\link{best_split}} of
  its own observations until a stopping rule holds.
}
\usage{
grow_tree(x, criterion = c("continuous", "categorical"), k = NULL,
          min_size = 5, max_depth = 4, min_decrease = 0.01,
          scale = FALSE, na_action = stats::na.fail, max_leaves = NULL,
          threads = default_threads(),
          factor_splits = c("subset", "order", "prefix"),
          progress = getOption("vorn.progress", interactive()))

default_threads()

\method{print}{vorn_tree}(x, digits = getOption("digits") - 2L, ...)
}
\arguments{
  \item{x}{for \code{grow_tree}, the observations, as in
    \code{\link{node_criterion}}: at least 2 rows (after \code{na_action});
    for \code{print}, a \code{vorn_tree} object. Column names must be
    unique. A \code{dist} object is refused: the tree splits observations
    on their variables.}
  \item{criterion, k}{as in \code{\link{node_criterion}}.}
  \item{min_size}{the smallest number of observations a child may hold
    (at least 2, the library's own minimum). A node with fewer than
    \code{2 * min_size} observations is not split. Only cuts that leave at
    least \code{min_size} observations on each side are searched, so a node
    whose best cut of all would leave fewer is split by its best allowed
    cut; with \code{min_size = 2} every split is exactly the library's
    \code{split} of the node's observations.}
  \item{max_depth}{nodes at this depth (the root has depth 0) are not split.}
  \item{min_decrease}{a split is made only if it lowers the tree's total
    criterion by at least this fraction of the root's criterion: for a node
    of \eqn{m} observations with node criterion \eqn{g} and split criterion
    \eqn{c} (both divided by \eqn{m}), when \eqn{m (g - c) \ge}{m (g - c) >=}
    \code{min_decrease} times the root's criterion with divisor 1. A number
    in \eqn{[0, 1]}; 0 accepts every split that lowers the criterion.}
  \item{scale}{continuous criterion only: \code{TRUE} standardises every
    variable first, with exactly the arithmetic of \code{\link{scale}}
    (a constant variable is only centred), so that variables measured on
    different scales weigh alike. The centres and scales are stored in the
    tree: \code{predict} standardises new data the same way, and rules are
    shown in the variables' original units.}
  \item{max_leaves}{\code{NULL} (no limit), or the largest number of
    leaves: the tree is then grown best first, the leaf whose split lowers
    the criterion most being split next (the first made among equals), so
    \code{max_leaves = k} gives exactly \code{k} clusters where the other
    rules allow them.}
  \item{threads}{the largest number of threads the tree engine works on;
    the tree is the same, bit for bit, for every number. A thread beyond
    the first is started only while the work keeps each busy, so a small
    tree runs on one whatever the number asked for. \code{default_threads()}
    gives the option \code{vorn.threads} when it is set, else the number of
    processors this R process may run on (its CPU affinity, as
    \command{taskset}, containers and job schedulers set it; two at most
    under \code{R CMD check}).}
  \item{factor_splits}{categorical criterion only: \code{"subset"} (the
    default) splits every unordered factor (character and logical columns
    included) by the best subset of its levels, \code{"order"} cuts it
    along its level codes as the library's \code{split} does, and
    \code{"prefix"} tries only the subsets that the ordering of its levels
    described in Details gives (quicker, not exhaustive). Ordered
    factors (\code{\link{ordered}}) and numeric codes are always cut along
    their codes. See Details.}
  \item{na_action}{\code{\link[stats]{na.fail}} (the default) refuses
    missing values; \code{\link[stats]{na.omit}} grows the tree from the
    complete rows and gives the others \code{NA} in \code{where},
    \code{\link{cut_tree}}, \code{predict} and \code{fitted}. The names
    \code{"na.fail"} and \code{"na.omit"} are accepted too.}
  \item{progress}{\code{TRUE} shows, for a call that runs past about 2
    seconds, one line that tells where the growth stands (the depth being
    searched, the nodes searched, the leaves and the seconds spent) and is
    cleared at the end. By default only in an interactive session, unless
    \code{options(vorn.progress = FALSE)}.}
  \item{digits}{significant digits of the printed thresholds and criteria.}
  \item{\dots}{ignored.}
}
\details{
  A node also stays a leaf when no admissible cut lowers its criterion (for
  example when all its observations are equal), so growth always stops
  cleanly. A long call can be interrupted (Ctrl-C, or Esc in a GUI): it
  stops within a fraction of a second, releases its memory, and signals R's
  usual condition of class \code{"interrupt"}. Each node's observations are handed to the library in their
  order in \code{x}; the partition of a split node is exactly the cut the
  library chose (see \code{\link{best_split}} for how it is rebuilt from the
  threshold).

  Under the categorical criterion, factors, character and logical columns
  are categories (a character column's levels are sorted as by
  \code{\link{factor}}, a logical column's are \code{FALSE}, \code{TRUE});
  numeric columns must hold codes \code{1..k}.

  With \code{factor_splits = "subset"} an unordered factor with \eqn{L}
  levels present at a node offers every partition of those levels into two
  non-empty sets (\eqn{2^{L-1} - 1}{2^(L-1) - 1} candidates), so the tree
  does not depend on the order of the levels. A candidate is scored exactly
  as a cut is: the library's criterion of each child, divided by the node's
  size, left plus right; \code{min_size} applies alike. Up to 16 levels
  present the search is exhaustive (at most 32,767 candidates per
  variable); above 16, and for every factor with \code{factor_splits =
  "prefix"}, only the \eqn{L - 1} prefixes of one ordering of the levels
  are tried, which need not find the best subset. The ordering follows the
  variable that the factor's levels tell most about (the largest mutual
  information with the factor at the node): levels are ranked by their
  share of that variable's most frequent category, as the best split of a
  two-category response is known to be such a prefix. Candidates are met variable by variable, a factor's
  subsets in a fixed order (the side holding the factor's first present
  level is the left one, ranked by the binary number of the other levels it
  holds), and of equal split criteria the first met wins. The rule of a
  subset split is shown as \code{Class in {1st, Crew}}; \code{frame}
  records the left set in \code{left_levels}, and a level that the node's
  observations do not carry goes right in \code{predict}.

  Nodes are numbered in preorder: the root is node 1, and each node is
  followed by its left subtree, then its right subtree. Leaves are numbered
  \code{1, 2, ...} from left to right: leaf \eqn{j} is cluster \eqn{j} of
  the cut into as many clusters as there are leaves, so leaf numbers and
  the cluster numbers of \code{\link{cut_tree}} are one numbering. The
  printed outline shows, for each node, its number, the rule that sends
  observations to it, its size and its criterion with divisor 1 (the
  within-node sum of squared deviations, or the number of observations
  times the summed entropies); \code{*} marks a leaf, with its leaf number.
  A node whose observations are all alike is printed with criterion 0 (the
  library's value, kept in \code{frame}, can differ from 0 in the last
  bits: a share is built by repeated additions of \eqn{1/n}). A factor rule
  lists the levels that the parent's observations carry on that side. When
  raw variables differ in spread by a factor of 10 or more, \code{print}
  suggests \code{scale = TRUE}.
}
\value{
  An object of class \code{vorn_tree}, a list with
  \item{frame}{a data frame with one row per node: \code{parent} (0 for the
    root), \code{depth}, \code{n}, \code{criterion} (divisor 1),
    \code{node_criterion} (divisor \code{n}), and for split nodes the
    library's answer \code{variable} (column number), \code{threshold} and
    \code{split_criterion} (divisor \code{n}), the rule \code{cutpoint} and
    \code{inclusive} (see \code{\link{best_split}}), and the child numbers
    \code{left} and \code{right}; \code{leaf} is \code{TRUE} for leaves;
    \code{left_levels}, a list, holds for a subset split the codes of the
    levels that go left (\code{threshold} and \code{cutpoint} are then
    \code{NaN}), and \code{integer(0)} for a cut or a leaf;}
  \item{where}{the leaf number of each observation of \code{x} (\code{NA}
    for rows dropped by \code{na_action}), named by the row names of
    \code{x} when it has any;}
  \item{data}{the data matrix the library read (factors as codes,
    standardised when \code{scale = TRUE}; complete rows only);}
  \item{names, levels}{the variables' names and, for categories, their
    levels;}
  \item{criterion, kind, k}{the criterion; the library's criterion kind (0,
    or the largest category code present: categories no observation
    carries change no result, so the library gets the smallest tables);
    the number of categories;}
  \item{scaling}{\code{NULL}, or the centres and scales used;}
  \item{rownames, na_action}{the row names carried to results, and the
    rows dropped (class \code{"omit"}) or \code{NULL};}
  \item{control, call}{the stopping rules (with \code{factor_splits}: per
    variable 1 for subsets, 0 for cuts, or empty when every variable is cut)
    and the call.}
}
\seealso{\code{\link{summary.vorn_tree}} and \code{\link{prune_tree}} to
  choose the number of clusters, \code{\link{cut_tree}},
  \code{\link{cluster_profiles}}, \code{\link{plot.vorn_tree}},
  \code{\link{predict.vorn_tree}}, \code{\link{as.hclust.vorn_tree}}.}
\examples{
# Variables on different scales: standardise them.
tree <- grow_tree(USArrests, scale = TRUE)
tree
summary(tree)
cluster_profiles(tree, 3)

tree <- grow_tree(iris[, 1:4])
tree
plot(tree)
table(cluster = cut_tree(tree, 3), species = iris$Species)

# A categorical tree of the Titanic's passengers.
passengers <- as.data.frame(Titanic)
passengers <- passengers[rep(seq_len(nrow(passengers)), passengers$Freq), 1:4]
grow_tree(passengers, "categorical", max_depth = 2, threads = 2)

# Hair and eye colour of 592 students: unordered factors are split by
# subsets of their levels, whatever the order of the levels.
people <- as.data.frame(HairEyeColor)
people <- people[rep(seq_len(nrow(people)), people$Freq), 1:3]
by_subsets <- grow_tree(people, "categorical", max_leaves = 4, threads = 2)
by_subsets
by_codes <- grow_tree(people, "categorical", max_leaves = 4, threads = 2,
                      factor_splits = "order")
c(subsets = sum(by_subsets$frame$criterion[by_subsets$frame$leaf]),
  codes = sum(by_codes$frame$criterion[by_codes$frame$leaf]))
}
\keyword{cluster}
\keyword{tree}
