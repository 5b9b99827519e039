/* sqstdmath.h - math functions and constants of the Squirrel standard library. */
#ifndef _SQSTD_MATH_H_
#define _SQSTD_MATH_H_

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Adds abs, fabs, sqrt, sin, cos, tan, asin, acos, atan, atan2, exp, log, log10, pow, floor, ceil,
 * rand, srand, RAND_MAX and PI to the table on top of the stack. */
SQUIRREL_API SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _SQSTD_MATH_H_ */
