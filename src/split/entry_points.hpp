// The work of the host entry points split and surr, for hosts that can stop
// a long call (the R package's registered wrappers): the same answer, the
// same bits, and a cancellation polled between units of work.
#ifndef VORN_SPLIT_ENTRY_POINTS_HPP
#define VORN_SPLIT_ENTRY_POINTS_HPP

#include <cstdint>

#include "foundation/cancellation.hpp"
#include "foundation/status.hpp"

namespace vorn {

// Reads n, p and the kind once each; anything but ok (a refused or a
// stopped search) leaves all three results as the host set them. The
// threads come from VORN_THREADS, as many as their scratch allows, the
// answer being the same for any number.
Status answer_host(const double *data, const std::int32_t *n, const std::int32_t *p, const std::int32_t *kind,
                   double *threshold, std::int32_t *variable, double *criterion, Cancellation *cancellation);

}  // namespace vorn

#endif
