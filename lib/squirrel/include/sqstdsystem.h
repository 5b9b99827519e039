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

/* Sets the process's C heap up for running scripts: freed memory is kept for reuse (up to 64 MB) and
 * blocks up to 16 MB come from the heap instead of fresh mappings. Scripts free what they drop at once,
 * so a script that builds and drops large arrays or tables over and over otherwise has the memory
 * handed back to the system and faulted in again each time, which can cost as much as its own work.
 * Process-wide; call it before the first VM opens. */
SQUIRREL_API void sqstd_tune_heap_for_scripts(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _SQSTD_SYSTEMLIB_H_ */
