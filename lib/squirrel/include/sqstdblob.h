/* sqstdblob.h - the `blob` class (a growable byte buffer that is also a stream). */
#ifndef _SQSTDBLOB_H_
#define _SQSTDBLOB_H_

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pushes a new zero-filled blob of `size` bytes; returns its buffer (NULL on failure, nothing pushed). */
SQUIRREL_API SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size);
/* Buffer of the blob at idx; fails when the value is not a blob. */
SQUIRREL_API SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr);
/* Length of the blob at idx, or -1 when the value is not a blob. */
SQUIRREL_API SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx);

/* Adds `blob`, `stream`, castf2i, casti2f, swap2, swap4 and swapfloat to the table on top of the stack. */
SQUIRREL_API SQRESULT sqstd_register_bloblib(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _SQSTDBLOB_H_ */
