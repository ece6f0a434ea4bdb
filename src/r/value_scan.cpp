// One pass over the values the R functions hand to the library (built only
// into the R package): how many are missing (NA or NaN), infinite, or finite
// but not whole, and the smallest and largest of the others. The R side
// checks its input from these five numbers and looks for the offending
// column only when one of the counts is not 0.
#include <cmath>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "r/value_scan.hpp"

extern "C" SEXP vorn_scan_values(SEXP values) {
    const R_xlen_t n = XLENGTH(values);
    const double *x = REAL(values);
    double missing = 0, infinite = 0, fractional = 0;
    double low = R_PosInf, high = R_NegInf;
    for (R_xlen_t i = 0; i < n; ++i) {
        const double v = x[i];
        if (std::isnan(v)) {
            ++missing;
        } else if (std::isinf(v)) {
            ++infinite;
        } else {
            if (v != std::trunc(v)) ++fractional;
            if (v < low) low = v;
            if (v > high) high = v;
        }
    }
    SEXP result = PROTECT(Rf_allocVector(REALSXP, 5));
    double *out = REAL(result);
    out[0] = missing;
    out[1] = infinite;
    out[2] = fractional;
    out[3] = low;
    out[4] = high;
    UNPROTECT(1);
    return result;
}
