\name{grow_tree}
\alias{grow_tree}
\alias{grow_tree.default}
\alias{grow_tree.formula}
\alias{default_threads}
\alias{print.vorn_tree}
\title{Divisive Clustering Tree}
\description{
  Grows a binary clustering tree by repeated best splits: the root holds
  every observation, and each node is split by \code{\link{best_split}} of
  its own observations until a stopping rule holds. Rows may carry
  frequency weights (the counts of a contingency table), and the variables
  may be named by a one-sided formula, as with \code{rpart} and \code{lm}.
}
\usage{
grow_tree(x, ...)

\method{grow_tree}{default}(x,
          criterion = c("auto", "continuous", "categorical", "mixed"),
          categories = NULL, min_size = 5, max_depth = 4, min_decrease = 0.01,
          scale = FALSE, na_action = stats::na.pass, max_leaves = NULL,
          threads = default_threads(),
          factor_splits = c("subset", "order", "prefix"), weights = NULL,
          variable_weights = NULL, ..., max_surrogates = 5,
          progress = getOption("vorn.progress", interactive()))

\method{grow_tree}{formula}(x, data = NULL, weights = NULL, subset = NULL, ...)

default_threads()

\method{print}{vorn_tree}(x, digits = getOption("digits") - 2L, ...)
}
\arguments{
  \item{x}{for \code{grow_tree}, the observations, as in
    \code{\link{node_criterion}}: at least 2 rows (after \code{na_action},
    each counted as often as its weight says); or a one-sided formula such
    as \code{~ Hair + Eye} (or \code{~ .}) whose variables are taken from
    \code{data}. For \code{print}, a \code{vorn_tree} object. Column names
    must be unique. A \code{dist} object is refused: the tree splits
    observations on their variables.}
  \item{criterion}{\code{"auto"} (the default), \code{"continuous"},
    \code{"categorical"} or \code{"mixed"}, as in
    \code{\link{node_criterion}}: \code{"auto"} takes the continuous
    criterion for a table of numbers, the categorical one for a table of
    factor, character and logical columns (or of numeric codes when
    \code{categories} is given), and the mixed one for a table of both or
    when \code{variable_weights} are given. See Details.}
  \item{variable_weights}{\code{NULL} (the default weights), or one weight
    of 0 or more per variable, in the variables' order or named by every
    variable in any order: under the mixed criterion each variable's term is
    multiplied by its weight. A variable of weight 0 adds nothing to any
    criterion and can still be split on (it describes the clusters without
    driving them). Not to be confused with \code{weights}, the case
    weights. See Details.}
  \item{categories}{categorical criterion only: the number of categories of
    numeric codes (codes must lie in \code{1..categories}); inferred from
    the data when left out, as in \code{\link{node_criterion}}.}
  \item{weights}{\code{NULL}, or frequency (case) weights: one whole-number
    count of 0 or more per row of \code{x}, the row standing for that many
    identical observations. Give a vector, or the name of a column of a
    data frame \code{x} (\code{weights = Freq} or \code{"Freq"}), which is
    then not a variable; with the formula method, a column of \code{data}.
    See Details.}
  \item{data}{formula method: the data frame holding the formula's
    variables, the weights and the columns \code{subset} uses.}
  \item{subset}{formula method: an expression that selects the rows of
    \code{data} to grow from, as in \code{\link{model.frame}}.}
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
  \item{scale}{continuous and mixed criteria: \code{TRUE} standardises
    every numeric variable first (factors keep their levels), with exactly the arithmetic of \code{\link{scale}}
    (a constant variable is only centred), so that variables measured on
    different scales weigh alike. The centres and scales are stored in the
    tree: \code{predict} standardises new data the same way, and rules are
    shown in the variables' original units.}
  \item{max_leaves}{\code{NULL} (no limit), or the largest number of
    leaves: the tree is then grown best first, the leaf whose split lowers
    the total criterion most being split next (the first made among
    equals), so \code{max_leaves = k} gives exactly \code{k} clusters where
    the other rules allow them. These are the clusters of
    \code{cut_tree(tree, k)} of the tree grown without the limit: a number
    of clusters \code{k} has one meaning in the whole package. There is no
    argument \code{k}: a call with \code{k = 3} is refused with a message
    that points to \code{max_leaves} and \code{\link{cut_tree}}.}
  \item{threads}{the largest number of threads the tree engine works on;
    the tree is the same, bit for bit, for every number. A thread beyond
    the first is started only while the work keeps each busy, so a small
    tree runs on one whatever the number asked for, and fewer threads are
    used where their memory cannot be had. \code{default_threads()} gives
    the option \code{vorn.threads} when it is set (a whole number of at
    least 1; anything else is an error that names the option), else the
    number of processors this R process may run on (its CPU affinity, as
    \command{taskset}, containers and job schedulers set it; two at most
    under \code{R CMD check}).}
  \item{factor_splits}{categorical and mixed criteria: \code{"subset"} (the
    default) splits every unordered factor (character and logical columns
    included) by the best subset of its levels, \code{"order"} cuts it
    along its level codes as the library's \code{split} does, and
    \code{"prefix"} tries only the subsets that the ordering of its levels
    described in Details gives (quicker, not exhaustive). Ordered
    factors (\code{\link{ordered}}) and numeric codes are always cut along
    their codes. See Details.}
  \item{na_action}{what to do with missing values (\code{NA} or \code{NaN}
    in a numeric column, \code{NA} in a factor):
    \code{\link[stats]{na.pass}} (the default) keeps every row and places
    the rows missing a split's variable by its surrogate splits (see
    Details), as rpart does by default; \code{\link[stats]{na.fail}}
    refuses them; \code{\link[stats]{na.omit}} grows the tree from the
    complete rows, and \code{\link{cut_tree}}, \code{predict} (without
    \code{newdata}) and \code{fitted} give results for those rows only, as
    models fitted with \code{na.omit} do; \code{\link[stats]{na.exclude}}
    grows the same tree and gives the dropped rows \code{NA} in them.
    \code{where} always has one entry per row of \code{x}, \code{NA} for
    a dropped row. The names \code{"na.pass"}, \code{"na.fail"},
    \code{"na.omit"} and \code{"na.exclude"} are accepted too. Infinite
    values are always refused.}
  \item{max_surrogates}{(by name only) the most surrogate splits kept per
    split, 0 or more (default 5, as rpart's \code{maxsurrogate}); with 0,
    rows missing a split's variable go to its blind side.}
  \item{progress}{(by name only) \code{TRUE} shows, for a call that runs past about 2
    seconds, one line that tells where the growth stands (the depth being
    searched, the nodes searched, the leaves and the seconds spent) and is
    cleared at the end. By default only in an interactive session, unless
    \code{options(vorn.progress = FALSE)}.}
  \item{digits}{significant digits of the printed thresholds and criteria.}
  \item{\dots}{for \code{grow_tree}, the arguments of the methods; the
    formula method passes them on to the default method. An argument that
    \code{grow_tree} does not have is an error. Ignored by \code{print}.}
}
\details{
  A node also stays a leaf when no admissible cut lowers its criterion (for
  example when all its observations are equal), so growth always stops
  cleanly. Any finite data are answered, whatever their magnitude (blocks of
  zeros, sparse indicators, values near \code{1e-125} or \code{1e130}); only
  memory that cannot be had stops the call, with a message that names the
  bytes the tree needs. A long call can be interrupted (Ctrl-C, or Esc in
  a GUI): it stops within a fraction of a second, releases its memory, and
  signals R's usual condition of class \code{"interrupt"}. Each node's observations are handed to the library in their
  order in \code{x}; the partition of a split node is exactly the cut the
  library chose (see \code{\link{best_split}} for how it is rebuilt from the
  threshold).

  Factors, character and logical columns are categories (a character
  column's levels are sorted as by \code{\link{factor}}, a logical
  column's are \code{FALSE}, \code{TRUE}). Under the categorical criterion
  numeric columns must hold codes \code{1..categories}; under the mixed one
  they are continuous. Other columns (dates, date-times, time differences,
  complex numbers, lists, matrices) are refused with a message that says
  what the column is and how to make it a number or a category (for a
  \code{Date}, \code{as.numeric()} or \code{format(d, "\%Y")}).

  \strong{Mixed tables.} Under the mixed criterion a node's criterion is a
  weighted sum of each variable's term of its own kind: a numeric
  variable's within-node sum of squared deviations, a categorical
  variable's number of observations times its category entropy (nats).
  Numbers are split by cuts, unordered factors by subsets of their levels
  (as \code{factor_splits} says), ordered factors by cuts along their
  levels. The default weights give every variable the same share at the
  root: each weight is 1 over the variable's term over all the data, 0 for
  a variable constant there, so the root's criterion (divisor 1) is the
  number of non-constant variables and a split's decrease reads as
  variables' worth of impurity removed. The weights used are
  \code{tree$variable_weights}. With \code{scale = TRUE} the numeric
  columns are standardised first; under the default weights this changes
  the criteria only by rounding (each variable's term is already divided by
  its term at the root), and with given \code{variable_weights} it makes
  them weigh standardised variables. For a table of numbers alone the
  default weights are those of \code{scale = TRUE} divided by \eqn{n - 1},
  so both choose the same splits in exact arithmetic. With every variable of
  one kind and every weight 1 the mixed tree is, bit for bit, the tree of
  that kind's criterion.

  With frequency weights the tree is, bit for bit, the tree of the rows
  expanded by their counts, \code{x[rep(seq_len(nrow(x)), weights), ]}:
  the weighted rows are expanded inside the call, in that order (the
  library's sums depend on the order of the observations), and each row of
  \code{x} gets the leaf of its copies, which identical rows always share.
  Sizes, criteria, profiles and \code{nobs} count the expanded
  observations; \code{where}, \code{\link{cut_tree}} and
  \code{predict()} give one value per row of \code{x}. A row of weight 0
  takes no part in the growth and is sent down the tree by its rules, as
  new data are. The expansion holds the sum of the weights times the
  number of variables in doubles, at most \eqn{2^{31} - 1}{2^31 - 1} values
  (16 GB); larger totals are refused before the call. \code{scale = TRUE}
  standardises the expanded rows, so the centres and scales are the
  weighted ones. The formula method takes the variables from \code{data}
  with \code{\link{model.frame}} (terms such as \code{log(Income)} are
  computed, for new data in \code{predict} too); in \code{~ .} the column
  named as the weights is not a variable. Missing values are left to
  \code{na_action}.

  \strong{Missing values.} With the default \code{na_action = na.pass},
  rows with missing values take part: each variable's term in a node's
  criterion (its sum of squares, or its entropy times its count) is taken
  over the node's rows observed on it; a candidate split of a variable is
  scored over the node's rows observed on that variable, divided by their
  number, and \code{min_size} counts those rows. The rows missing the
  chosen split's variable are then placed as rpart places them
  (\code{usesurrogate = 2}): every other variable offers its best surrogate
  split, the cut (with at least two rows on each side) or, for an unordered
  factor, the level sides that send the most rows observed on both
  variables the way the split sends them; a surrogate is kept only when it
  does better than sending all of them to the side most of them go to, the
  kept ones ranked by their number of such rows (ties by column order), at
  most \code{max_surrogates}. A row goes by the first surrogate that can
  place it (its variable observed, a factor's level known to the
  surrogate); a row no surrogate places goes to the split's blind side, the
  side most of the rows observed on the split variable took (the left on a
  tie). \code{summary} lists each split's surrogates with their agreement
  and adjusted agreement as rpart's summary does; \code{predict},
  \code{\link{cut_tree}}, \code{fitted} and \code{as.party} place rows
  the same way. Surrogates are found for every split, also of a tree grown
  from complete data, so that new rows with missing values are placed. The
  tree engine's answer is the straightforward search's to the bit, and a
  complete table gives the tree it gives without missing values allowed.
  \code{scale = TRUE} standardises each variable over its observed values,
  as \code{scale()} does.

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
    \code{NaN}), and \code{integer(0)} for a cut or a leaf; for split
    nodes \code{observed_left} and \code{observed_right}, the rows
    observed on the split variable sent each way, \code{blind_left}, the
    blind side, and \code{surrogates}, a list of tables in rank order with
    per surrogate its \code{variable}, whether it is a \code{subset} of a
    factor's levels (then \code{left_levels} and \code{right_levels}, the
    codes it places) or a cut (\code{threshold}, the rule \code{cutpoint},
    \code{inclusive}, and \code{low_left}, whether values below the cut go
    left), and, among the rows observed on both variables, those it sends
    the split's way (\code{agreeing}), all of them (\code{observed}) and
    those the split sends left (\code{primary_left});}
  \item{where}{the leaf number of each observation of \code{x} (\code{NA}
    for rows dropped by \code{na_action}), named by the row names of
    \code{x} when it has any;}
  \item{data}{the data matrix the library read (factors as codes,
    standardised when \code{scale = TRUE}; the rows kept by
    \code{na_action}, missing values as \code{NA});}
  \item{names, levels}{the variables' names and, for categories, their
    levels;}
  \item{kinds, variable_weights}{each variable's kind,
    \code{"continuous"} or \code{"categorical"}, and the weight its terms
    took (1 under the continuous and categorical criteria);}
  \item{criterion, kind, categories}{the criterion; the library's criterion
    kind (0, or the largest category code present: categories no
    observation carries change no result, so the library gets the smallest
    tables); the number of categories (\code{NULL} for a continuous tree);}
  \item{weights}{\code{NULL}, or the frequency weight of each row of
    \code{x} (\code{data} then holds the expanded rows);}
  \item{scaling}{\code{NULL}, or the centres and scales used;}
  \item{rownames, na_action}{the row names carried to results, and the
    rows dropped (class \code{"omit"}) or \code{NULL};}
  \item{control, call}{the stopping rules (with \code{factor_splits}:
    under the categorical criterion per variable 0 for cuts, 1 for subsets,
    2 for prefixes, or empty when every variable is cut; under the mixed one
    per variable 0 continuous, 1 cut along codes, 2 subsets, 3 prefixes) and
    the call;}
  \item{terms}{formula method only: the terms of the formula.}
}
\seealso{\code{\link{summary.vorn_tree}} and \code{\link{prune_tree}} to
  choose the number of clusters, \code{\link{cut_tree}},
  \code{\link{cluster_rules}}, \code{\link{cluster_profiles}},
  \code{\link{plot.vorn_tree}},
  \code{\link{predict.vorn_tree}}, \code{\link{as.hclust.vorn_tree}}.}
\examples{
# Missing values: 42 of airquality's 153 rows miss Ozone or Solar.R, and
# every row gets a cluster; summary() lists each split's surrogates.
air <- grow_tree(airquality, scale = TRUE, max_depth = 2, threads = 2)
air
summary(air)
table(cut_tree(air, 3), useNA = "ifany")

# Variables on different scales: standardise them.
tree <- grow_tree(USArrests, scale = TRUE)
tree
summary(tree)
cluster_profiles(tree, 3)

tree <- grow_tree(iris[, 1:4])
tree
plot(tree)
table(cluster = cut_tree(tree, 3), species = iris$Species)

# The Titanic's 2201 passengers, from the counts of the table.
counts <- as.data.frame(Titanic)
grow_tree(counts, "categorical", weights = Freq, max_depth = 2, threads = 2)
# The same tree, as rpart users write it.
grow_tree(~ Class + Sex + Age + Survived, data = counts, weights = Freq,
          criterion = "categorical", max_depth = 2, threads = 2)

# Hair and eye colour of 592 students: unordered factors are split by
# subsets of their levels, whatever the order of the levels.
students <- as.data.frame(HairEyeColor)
by_subsets <- grow_tree(~ ., data = students, weights = Freq,
                        criterion = "categorical", max_leaves = 4, threads = 2)
by_subsets
by_codes <- grow_tree(~ ., data = students, weights = Freq,
                      criterion = "categorical", max_leaves = 4, threads = 2,
                      factor_splits = "order")
c(subsets = partition_table(by_subsets)$criterion[4],
  codes = partition_table(by_codes)$criterion[4])

# A mixed table: numbers and factors in one tree (criterion = "auto").
cars <- transform(mtcars, cyl = factor(cyl), gear = factor(gear), am = factor(am))
mixed <- grow_tree(cars, threads = 2)
mixed
cluster_profiles(mixed, 4)
cluster_rules(mixed, 4)
# mpg drives the clusters twice as much; am only describes them.
grow_tree(cars, variable_weights = c(mpg = 2, am = 0,
          setNames(rep(1, 9), setdiff(names(cars), c("mpg", "am")))), threads = 2)
}
\keyword{cluster}
\keyword{tree}
