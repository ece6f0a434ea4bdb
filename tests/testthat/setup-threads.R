# Two threads at most for the tree engine, as CRAN asks of checks.
options(vorn.threads = 2L)
