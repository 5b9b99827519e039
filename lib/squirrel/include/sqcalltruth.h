/*
 * sqcalltruth.h - a call of this runtime for the engine's own callers, outside the Squirrel API.
 */
#ifndef _SQCALLTRUTH_H_
#define _SQCALLTRUTH_H_

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* sq_call(v, params, SQFalse, raiseerror), answering in *truth whether the result is true by script
 * rules (null, false, 0 and 0.0 are false) without pushing it: a callback that only tests its result
 * need not push, read and pop it. On failure *truth is left alone and the stack is as sq_call leaves
 * it. */
SQUIRREL_API SQRESULT sqx_calltruth(HSQUIRRELVM v, SQInteger params, SQBool raiseerror, SQBool* truth);

#ifdef __cplusplus
}
#endif

#endif
