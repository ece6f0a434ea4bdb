library(testthat)
library(vorn)
test_check("vorn")
