/* sqstdsystem.h - operating-system functions of the Squirrel standard library. */
#ifndef _SQSTD_SYSTEMLIB_H_
#define _SQSTD_SYSTEMLIB_H_

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Adds getenv, system, clock, time, date, remove and rename to the table on top of the stack. */
SQUIRREL_API SQInteger sqstd_register_systemlib(HSQUIRRELVM v);

/* Flags of sqstd_register_systemlib_ex. */
#define SQSTD_SYSTEMLIB_ALL 0
#define SQSTD_SYSTEMLIB_NO_SHELL 1 /* leave out system(), which runs shell commands */

/* Like sqstd_register_systemlib; with SQSTD_SYSTEMLIB_NO_SHELL the table gets no `system` slot, so
 * untrusted scripts cannot start processes. */
SQUIRREL_API SQInteger sqstd_register_systemlib_ex(HSQUIRRELVM v, SQInteger flags);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _SQSTD_SYSTEMLIB_H_ */
