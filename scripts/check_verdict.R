# Reads an R CMD check log, prints every NOTE, WARNING and ERROR, and fails on
# any ERROR or WARNING, and on any NOTE but the one every first submission
# gets: the incoming feasibility check naming the maintainer and saying
# "New submission".
log_file <- commandArgs(TRUE)[1]
log <- readLines(log_file)
starts <- grep("^\\* ", log)
ends <- c(starts[-1] - 1L, length(log))

new_submission <- function(header, body) {
  lines <- trimws(body[nzchar(trimws(body))])
  grepl("checking CRAN incoming feasibility", header) &&
    all(grepl("^Maintainer: ", lines) | lines == "New submission") &&
    "New submission" %in% lines
}

failed <- FALSE
for (b in seq_along(starts)) {
  header <- log[starts[b]]
  body <- if (ends[b] > starts[b]) log[(starts[b] + 1L):ends[b]] else character()
  verdict <- regmatches(header, regexpr("(NOTE|WARNING|ERROR)$", header))
  if (length(verdict) == 0L) next
  accepted <- verdict == "NOTE" && new_submission(header, body)
  if (!accepted) failed <- TRUE
  cat(header, "\n", sep = "")
  cat(body[nzchar(trimws(body))], sep = "\n")
  if (accepted) cat("  -> expected: a first submission\n")
}
status <- grep("^Status:", log, value = TRUE)
cat(sprintf("R CMD check: %s (log: %s)\n", if (length(status)) status else "no status", log_file))
if (failed || length(status) == 0L) {
  cat("R CMD check failed\n")
  quit(status = 1)
}
