#ifndef VORN_PYTHON_STANDARDISE_HPP
#define VORN_PYTHON_STANDARDISE_HPP

#include <cstdint>

namespace vorn::python {

// Writes the standardised n x p column-major `data` to `out` (the same
// layout) and each column's centre and spread; see standardise.cpp.
void standardise_columns(const double *data, std::int64_t n, std::int64_t p, double *out, double *centre,
                         double *spread);

}  // namespace vorn::python

#endif
