// The package's routines as R registers them (see registration.cpp).
#ifndef VORN_R_REGISTRATION_HPP
#define VORN_R_REGISTRATION_HPP

#include <R_ext/Rdynload.h>

namespace vorn::r {

// The host entry points for .C, the engine and the value scan for .Call;
// dynamic lookup off.
void register_routines(DllInfo *dll);

}  // namespace vorn::r

#endif
