// The R package's entry point, which R calls when it loads the shared
// library (built only into the R package); the glue itself is in src/r/.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "r/registration.hpp"

extern "C" attribute_visible void R_init_vorn(DllInfo *dll) { vorn::r::register_routines(dll); }
