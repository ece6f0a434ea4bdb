/*
 * Typed C entry points over the offset templates; free a vector with the lo it was allocated with,
 * since the block's address is recomputed from it.
 */
#include "foundation/offset_vectors.hpp"

extern "C" {

int32_t *ivector(int32_t lo, int32_t hi) {
    return vorn::allocate_offset_vector<int32_t>(lo, hi, "allocation failure in ivector()");
}
uint32_t *lvector(int32_t lo, int32_t hi) {
    return vorn::allocate_offset_vector<uint32_t>(lo, hi, "allocation failure in lvector()");
}
// With lo = 0 and hi = 3, five doubles are allocated and v[0] is the second.
double *dvector(int32_t lo, int32_t hi) {
    return vorn::allocate_offset_vector<double>(lo, hi, "allocation failure in dvector()");
}

void free_ivector(int32_t *v, int32_t lo) { vorn::release_offset_vector(v, lo); }
void free_lvector(uint32_t *v, int32_t lo) { vorn::release_offset_vector(v, lo); }
void free_dvector(double *v, int32_t lo) { vorn::release_offset_vector(v, lo); }

}  // extern "C"
