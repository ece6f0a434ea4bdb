/*
 * C entry points for double and float row matrices; freeing needs the allocated row count, or
 * later rows leak.
 */
#include "foundation/row_matrices.hpp"

#include "vorn.h"

extern "C" {

// Unlike dvector, a failed allocation returns to the caller without calling nrerror.
double **alloc2dd(int32_t rows, int32_t columns) {
    return vorn::allocate_row_matrix<double>(rows, columns);
}
float **alloc2df(int32_t rows, int32_t columns) {
    return vorn::allocate_row_matrix<float>(rows, columns);
}
void free2dd(double **matrix, int32_t rows) { vorn::release_row_matrix(matrix, rows); }
void free2df(float **matrix, int32_t rows) { vorn::release_row_matrix(matrix, rows); }

}  // extern "C"
