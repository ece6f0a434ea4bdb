# grow_tree(~ Hair + Eye, data = people, weights = Freq), as rpart and lm
# users write it. A clustering tree has no response, so the formula is
# one-sided; its variables are taken from `data` by model.frame(), which
# also evaluates `weights` and `subset` among the columns. In `~ .` the
# column named as the weights is not a variable. Missing values are left to
# grow_tree()'s own na_action.
grow_tree.formula <- function(x, data = NULL, weights = NULL, subset = NULL, ...) {
  call <- match.call()
  if (length(x) != 2L)
    fail("`x` must be a one-sided formula such as ~ Hair + Eye: a clustering tree has no response, so write its variables after ~ only")
  frame_call <- call[c(1L, match(c("x", "data", "weights", "subset"), names(call), 0L))]
  names(frame_call)[names(frame_call) == "x"] <- "formula"
  frame_call[[1L]] <- quote(stats::model.frame)
  frame_call$na.action <- quote(stats::na.pass)
  weights_name <- if (is.symbol(call$weights)) as.character(call$weights)
  if (is.data.frame(data)) {
    variables <- if (is.null(weights_name)) data else data[setdiff(names(data), weights_name)]
    frame_call$formula <- stats::terms(x, data = variables)
  }
  frame <- tryCatch(eval(frame_call, parent.frame()), error = function(e)
    fail("the formula's variables could not be taken from `data`: %s", conditionMessage(e)))
  case_weights <- stats::model.weights(frame)
  model_terms <- attr(frame, "terms")
  variables <- frame[setdiff(names(frame), "(weights)")]
  attr(variables, "terms") <- NULL
  # model.frame() writes out row numbers as names; 1, 2, ... stand for none.
  if (identical(row.names(variables), as.character(seq_len(nrow(variables)))))
    row.names(variables) <- NULL
  if (ncol(variables) == 0L)
    fail("the formula names no variable: write them after ~, for example ~ Hair + Eye, or ~ . for every column of `data`")
  tree <- do.call(grow_tree.default, c(list(variables, weights = case_weights), list(...)))
  tree$terms <- model_terms
  tree$call <- call
  tree
}

# New data for a tree grown from a formula: its variables as the formula
# makes them (so ~ log(Income) takes the logarithm of the new Income too).
# Data that already hold the variables by name, or cannot give them, are left
# for predict()'s own checks.
formula_variables <- function(tree, newdata) {
  if (is.null(tree$terms) || !is.data.frame(newdata) || all(tree$names %in% names(newdata)))
    return(newdata)
  terms <- stats::delete.response(tree$terms)
  tryCatch(stats::model.frame(terms, newdata, na.action = stats::na.pass),
           error = function(e) newdata)
}
