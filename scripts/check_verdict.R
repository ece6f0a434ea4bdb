# Reads an R CMD check log, prints every NOTE, WARNING and ERROR, and fails on
# any ERROR or WARNING but one: the compiled code's use of exit and stderr (the
# library's fatal stop ends the process with three lines on standard error)
# and of rand (its exported random integer), which follow from the library's
# contract. That one is accepted only with exactly those symbols.
log_file <- commandArgs(TRUE)[1]
log <- readLines(log_file)
starts <- grep("^\\* ", log)
ends <- c(starts[-1] - 1L, length(log))

expected_warning <- function(header, body) {
  if (!grepl("checking compiled code", header)) return(FALSE)
  found <- grep("^ *Found ", body, value = TRUE)
  symbols <- sub("^ *Found [^A-Za-z_]*([A-Za-z_0-9]+).*$", "\\1", found)
  length(found) > 0L && all(grepl(", possibly from ", found)) &&
    all(symbols %in% c("exit", "rand", "stderr"))
}

failed <- FALSE
for (b in seq_along(starts)) {
  header <- log[starts[b]]
  body <- if (ends[b] > starts[b]) log[(starts[b] + 1L):ends[b]] else character()
  verdict <- regmatches(header, regexpr("(NOTE|WARNING|ERROR)$", header))
  if (length(verdict) == 0L) next
  accepted <- verdict == "WARNING" && expected_warning(header, body)
  if (verdict != "NOTE" && !accepted) failed <- TRUE
  cat(header, "\n", sep = "")
  cat(body[nzchar(trimws(body))], sep = "\n")
  if (accepted) cat("  -> expected: follows from the library's contract\n")
}
status <- grep("^Status:", log, value = TRUE)
cat(sprintf("R CMD check: %s (log: %s)\n", if (length(status)) status else "no status", log_file))
if (failed || length(status) == 0L) {
  cat("R CMD check failed\n")
  quit(status = 1)
}
