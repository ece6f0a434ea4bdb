/* Plain C use of the installed header and library. */
#include <stdio.h>

#include "vorn.h"

int main(void) {
    const double data[3] = {1.0, 2.0, 3.0};
    const int32_t n = 3, p = 1, kind = 0, divisor = 1;
    double result = 0.0;
    critR(data, &n, &p, &kind, &divisor, &result);
    double *v = dvector(0, 3);
    v[3] = result;
    const int ok = v[3] == 2.0;
    free_dvector(v, 0);
    printf("node criterion %g\n", result);
    return ok ? 0 : 1;
}
