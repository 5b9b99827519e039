// sq: runs a Squirrel script file like the stand-alone interpreter.
//   sq file.nut [args...]     the arguments reach the script as `vargv` (strings)
// Output of print() goes to stdout, error() and error reports to stderr. Exit status: 0 on success,
// 1 on an uncaught runtime error (the report and call stack go to stderr), 254 on a compile error,
// 2 on a usage or file error.
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "squirrel.h"
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

namespace {

void print_to_stdout(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stdout, fmt, ap);
  va_end(ap);
}

void print_to_stderr(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
}

bool read_file(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

int run(HSQUIRRELVM v, int argc, char** argv) {
  std::string source;
  if (!read_file(argv[1], source)) {
    fprintf(stderr, "sq: cannot open the file %s\n", argv[1]);
    return 2;
  }
  if (SQ_FAILED(sq_compilebuffer(v, source.data(), SQInteger(source.size()), argv[1], SQTrue))) {
    sq_getlasterror(v);
    const SQChar* err = nullptr;
    if (SQ_SUCCEEDED(sq_getstring(v, -1, &err))) printf("Error [%s]\n", err);
    return 254;
  }
  sq_pushroottable(v);
  for (int i = 2; i < argc; i++) sq_pushstring(v, argv[i], -1);
  if (SQ_FAILED(sq_call(v, argc - 1, SQFalse, SQTrue))) return 1;
  if (sq_getvmstate(v) == SQ_VMSTATE_SUSPENDED) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: sq file.nut [args...]\n");
    return 2;
  }
  sqstd_tune_heap_for_scripts();
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, print_to_stdout, print_to_stderr);
  sq_pushroottable(v);
  sqstd_register_bloblib(v);
  sqstd_register_iolib(v);
  sqstd_register_systemlib(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  sqstd_seterrorhandlers(v);
  int status = run(v, argc, argv);
  fflush(stdout);
  sq_close(v);
  return status;
}
