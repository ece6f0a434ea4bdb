// The R package's scan of input values (see r_value_scan.cpp).
#ifndef VORN_R_VALUE_SCAN_HPP
#define VORN_R_VALUE_SCAN_HPP

#include <Rinternals.h>

extern "C" SEXP vorn_scan_values(SEXP values);

#endif
