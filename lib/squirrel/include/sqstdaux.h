/* sqstdaux.h - error reporting helpers of the Squirrel standard library. */
#ifndef _SQSTD_AUXLIB_H_
#define _SQSTD_AUXLIB_H_

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Installs a runtime error handler (prints the error, the call stack and the locals) and a compiler
 * error handler (prints source, line, column and description), both through the VM's error function. */
SQUIRREL_API void sqstd_seterrorhandlers(HSQUIRRELVM v);
/* Prints the call stack of v, one frame per line, then the locals of every frame. */
SQUIRREL_API void sqstd_printcallstack(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _SQSTD_AUXLIB_H_ */
