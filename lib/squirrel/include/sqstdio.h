/* sqstdio.h - streams, files and script loading of the Squirrel standard library. */
#ifndef _SQSTDIO_H_
#define _SQSTDIO_H_

#include "squirrel.h"

#ifdef __cplusplus

#define SQSTD_STREAM_TYPE_TAG 0x80000000

/* A byte stream as the `stream` methods (readn, writen, seek, ...) see it. Hosts may derive their own.
 * The vtable order is part of the 3.0 ABI, which is why there is no virtual destructor: the owner
 * deletes through the concrete type. */
struct SQStream {
  virtual SQInteger Read(void* buffer, SQInteger size) = 0;
  virtual SQInteger Write(void* buffer, SQInteger size) = 0;
  virtual SQInteger Flush() = 0;
  virtual SQInteger Tell() = 0;
  virtual SQInteger Len() = 0;
  virtual SQInteger Seek(SQInteger offset, SQInteger origin) = 0;
  virtual bool IsValid() = 0;
  virtual bool EOS() = 0;
};

extern "C" {
#endif

/* Seek origins (not the C numbering). */
#define SQ_SEEK_CUR 0
#define SQ_SEEK_END 1
#define SQ_SEEK_SET 2

typedef void* SQFILE;

/* Thin wrappers of the C runtime's file functions; origins are the SQ_SEEK_ values. */
SQUIRREL_API SQFILE sqstd_fopen(const SQChar* filename, const SQChar* mode);
SQUIRREL_API SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file);
SQUIRREL_API SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file);
SQUIRREL_API SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin);
SQUIRREL_API SQInteger sqstd_ftell(SQFILE file);
SQUIRREL_API SQInteger sqstd_fflush(SQFILE file);
SQUIRREL_API SQInteger sqstd_fclose(SQFILE file);
SQUIRREL_API SQInteger sqstd_feof(SQFILE file);

/* Pushes a `file` object wrapping `file`; with `own` the file is closed when the object dies. */
SQUIRREL_API SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own);
/* The SQFILE of the file object at idx. */
SQUIRREL_API SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE* file);

/* Loads a source or compiled (0xFAFA-tagged) script file and pushes its closure; printerror is passed
 * to the compiler as raiseerror. */
SQUIRREL_API SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror);
/* Loads and calls a script file with the value on top of the stack as `this` (it stays there); with
 * retval the script's result is pushed. */
SQUIRREL_API SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror);
/* Writes the closure on top of the stack to a file in the compiled format. */
SQUIRREL_API SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar* filename);

/* Adds `file`, stdin, stdout, stderr, loadfile, dofile and writeclosuretofile to the table on top of
 * the stack. */
SQUIRREL_API SQRESULT sqstd_register_iolib(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _SQSTDIO_H_ */
