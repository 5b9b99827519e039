/* sqstdstring.h - string functions, `format` and the regular-expression engine of the standard
 * library. */
#ifndef _SQSTD_STRING_H_
#define _SQSTD_STRING_H_

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int SQRexBool;
typedef struct SQRex SQRex;

/* A matched subexpression: its first character and its length (begin NULL when it did not take part). */
typedef struct {
  const SQChar* begin;
  SQInteger len;
} SQRexMatch;

/* NULL on a malformed pattern, with *error (when error is not NULL) set to a static message. */
SQUIRREL_API SQRex* sqstd_rex_compile(const SQChar* pattern, const SQChar** error);
SQUIRREL_API void sqstd_rex_free(SQRex* exp);
/* True when the whole NUL-terminated text matches. */
SQUIRREL_API SQBool sqstd_rex_match(SQRex* exp, const SQChar* text);
/* First match in the NUL-terminated text, as [*out_begin, *out_end). */
SQUIRREL_API SQBool sqstd_rex_search(SQRex* exp, const SQChar* text, const SQChar** out_begin,
                                     const SQChar** out_end);
/* First match in [text_begin, text_end); `^` and `$` refer to the ends of that range. */
SQUIRREL_API SQBool sqstd_rex_searchrange(SQRex* exp, const SQChar* text_begin, const SQChar* text_end,
                                          const SQChar** out_begin, const SQChar** out_end);
/* Number of subexpressions, the whole match included. */
SQUIRREL_API SQInteger sqstd_rex_getsubexpcount(SQRex* exp);
/* Subexpression n of the last successful match (0 = the whole match). */
SQUIRREL_API SQBool sqstd_rex_getsubexp(SQRex* exp, SQInteger n, SQRexMatch* subexp);

/* Formats the format string at nformatstringidx with the arguments above it, like the script function
 * `format`. The result lives in the VM's scratchpad until its next use. */
SQUIRREL_API SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen,
                                   SQChar** output);

/* Adds format, strip, lstrip, rstrip, split and the `regexp` class to the table on top of the stack. */
SQUIRREL_API SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _SQSTD_STRING_H_ */
