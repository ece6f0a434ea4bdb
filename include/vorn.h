/*
 * vorn: exact numerical routines for clustering observations with binary trees.
 *
 * Plain C interface. Offset vectors are addressed by the range given at their
 * allocation; indexx, hpsort, avevar and entropy address their arrays at
 * positions 1..n (or start..end) from the pointer they receive; row-pointer
 * matrices, the data matrix, the result matrix of im and the arrays of
 * intersection are 0-based.
 *
 * The four host entry points (critR, split, surr, im) take every argument by
 * address, as R's .C interface passes them.
 */
#ifndef VORN_H
#define VORN_H

#include <stdint.h>

/* The results are defined by the exact IEEE operation order of every sum. */
#if defined(VORN_BUILDING_LIBRARY) && defined(__FAST_MATH__)
#error "vorn must be built without -ffast-math: its results are defined bit for bit"
#endif

#if defined(VORN_BUILDING_LIBRARY) && defined(__GNUC__)
#define VORN_API __attribute__((visibility("default")))
#else
#define VORN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Fatal error: writes three lines to stderr and ends the process with status 1. */
VORN_API void nrerror(const char *message);

/* Offset vectors: indices lo..hi are usable; release with the same lo. */
VORN_API int32_t *ivector(int32_t lo, int32_t hi);
VORN_API uint32_t *lvector(int32_t lo, int32_t hi);
VORN_API double *dvector(int32_t lo, int32_t hi);
VORN_API void free_ivector(int32_t *v, int32_t lo);
VORN_API void free_lvector(uint32_t *v, int32_t lo);
VORN_API void free_dvector(double *v, int32_t lo);

/* Row-pointer matrices, zeroed, element (r, c) 0-based; release with the same row count. */
VORN_API double **alloc2dd(int32_t rows, int32_t columns);
VORN_API float **alloc2df(int32_t rows, int32_t columns);
VORN_API void free2dd(double **matrix, int32_t rows);
VORN_API void free2df(float **matrix, int32_t rows);

/* Node criterion. */
VORN_API void avevar(const double *data, uint32_t start, uint32_t end, double *mean,
                     double *variance);
VORN_API void entropy(const double *codes, int32_t first, int32_t last, int32_t k,
                      double *result);
VORN_API double crit(double *const *table, int32_t first, int32_t last, int32_t p,
                     int32_t kind, int32_t divisor);
VORN_API void critR(const double *data, const int32_t *n, const int32_t *p,
                    const int32_t *kind, const int32_t *divisor, double *result);

/* Ordering utilities. */
VORN_API void indexx(uint32_t n, const double *values, uint32_t *index);
VORN_API void hpsort(uint32_t n, double *values);
VORN_API int32_t intersection(const int32_t *first, const int32_t *second, int32_t m,
                              int32_t n, int32_t *output);
VORN_API int32_t hasard(int32_t lo, int32_t hi);

/* Best split search. */
VORN_API void split(const double *data, const int32_t *n, const int32_t *p,
                    const int32_t *kind, double *threshold, int32_t *variable,
                    double *criterion);
VORN_API void surr(const double *data, const int32_t *n, const int32_t *p,
                   const int32_t *kind, const void *ignored, double *threshold,
                   int32_t *variable, double *criterion);

/* Pairwise mutual information matrix (note: p before n). */
VORN_API void im(const double *data, const int32_t *p, const int32_t *n, const int32_t *k,
                 double *result);

#ifdef __cplusplus
}
#endif

#endif /* VORN_H */
