// Registers the host entry points with R (built only into the R package).
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include "vorn.h"

extern "C" SEXP vorn_grow_tree(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

namespace {

const R_CMethodDef entry_points[] = {
    {"critR", reinterpret_cast<DL_FUNC>(&critR), 6, nullptr},
    {"im", reinterpret_cast<DL_FUNC>(&im), 5, nullptr},
    {"split", reinterpret_cast<DL_FUNC>(&split), 7, nullptr},
    {"surr", reinterpret_cast<DL_FUNC>(&surr), 8, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

const R_CallMethodDef call_entry_points[] = {
    {"vorn_grow_tree", reinterpret_cast<DL_FUNC>(&vorn_grow_tree), 7},
    {nullptr, nullptr, 0},
};

}  // namespace

extern "C" attribute_visible void R_init_vorn(DllInfo *dll) {
    R_registerRoutines(dll, entry_points, call_entry_points, nullptr, nullptr);
    // Lookup by name stays available beside the registered C_ objects.
    R_useDynamicSymbols(dll, TRUE);
}
