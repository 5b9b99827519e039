#include <cstdarg>
#include <cstdio>
#include <string>

#include "sqstdaux.h"

namespace {

// Formats like printf and hands the text to the VM's error function (nothing when there is none).
void report(HSQUIRRELVM v, const char* format, ...) __attribute__((format(printf, 2, 3)));
void report(HSQUIRRELVM v, const char* format, ...) {
  SQPRINTFUNCTION out = sq_geterrorfunc(v);
  if (!out) return;
  va_list args;
  va_start(args, format);
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) {
    va_end(args);
    return;
  }
  if (static_cast<std::size_t>(needed) < sizeof small) {
    out(v, "%s", small);
  } else {
    std::string big(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    out(v, "%s", big.c_str());
  }
  va_end(args);
}

// One local as "[name] value"; reference types print their kind only.
void report_local(HSQUIRRELVM v, const char* name) {
  switch (sq_gettype(v, -1)) {
    case OT_NULL: report(v, "[%s] NULL\n", name); break;
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(v, -1, &i);
      report(v, "[%s] %d\n", name, i);
      break;
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(v, -1, &f);
      report(v, "[%s] %.14g\n", name, static_cast<double>(f));
      break;
    }
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(v, -1, &b);
      report(v, "[%s] %s\n", name, b ? "true" : "false");
      break;
    }
    case OT_STRING: {
      const SQChar* s = "";
      sq_getstring(v, -1, &s);
      report(v, "[%s] \"%s\"\n", name, s);
      break;
    }
    case OT_TABLE: report(v, "[%s] TABLE\n", name); break;
    case OT_ARRAY: report(v, "[%s] ARRAY\n", name); break;
    case OT_CLOSURE: report(v, "[%s] CLOSURE\n", name); break;
    case OT_NATIVECLOSURE: report(v, "[%s] NATIVECLOSURE\n", name); break;
    case OT_GENERATOR: report(v, "[%s] GENERATOR\n", name); break;
    case OT_USERDATA: report(v, "[%s] USERDATA\n", name); break;
    case OT_USERPOINTER: report(v, "[%s] USERPOINTER\n", name); break;
    case OT_THREAD: report(v, "[%s] THREAD\n", name); break;
    case OT_CLASS: report(v, "[%s] CLASS\n", name); break;
    case OT_INSTANCE: report(v, "[%s] INSTANCE\n", name); break;
    case OT_WEAKREF: report(v, "[%s] WEAKREF\n", name); break;
    default: report(v, "[%s] UNKNOWN\n", name); break;
  }
}

// The runtime error handler: `this` at 1, the error value at 2.
SQInteger print_runtime_error(HSQUIRRELVM v) {
  if (!sq_geterrorfunc(v)) return 0;
  const SQChar* message = nullptr;
  if (sq_gettop(v) >= 2 && sq_gettype(v, 2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, 2, &message))) {
    report(v, "\nAN ERROR HAS OCCURED [%s]\n", message);
  } else {
    report(v, "\nAN ERROR HAS OCCURED [unknown]\n");
  }
  sqstd_printcallstack(v);
  return 0;
}

void print_compiler_error(HSQUIRRELVM v, const SQChar* description, const SQChar* source, SQInteger line,
                          SQInteger column) {
  report(v, "%s line = (%d) column = (%d) : error %s\n", source ? source : "", line, column,
         description ? description : "");
}

}  // namespace

// Level 0 is the native that asked (usually the error handler), so the report starts at level 1.
void sqstd_printcallstack(HSQUIRRELVM v) {
  if (!sq_geterrorfunc(v)) return;
  constexpr SQInteger kFirstLevel = 1;
  SQStackInfos si;
  report(v, "\nCALLSTACK\n");
  for (SQInteger level = kFirstLevel; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
    report(v, "*FUNCTION [%s()] %s line [%d]\n", si.funcname ? si.funcname : "unknown",
           si.source ? si.source : "NATIVE", si.line);
  }
  report(v, "\nLOCALS\n");
  for (SQInteger level = kFirstLevel; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
    for (SQUnsignedInteger seq = 0;; ++seq) {
      const SQChar* name = sq_getlocal(v, static_cast<SQUnsignedInteger>(level), seq);
      if (!name) break;
      report_local(v, name);
      sq_pop(v, 1);
    }
  }
}

void sqstd_seterrorhandlers(HSQUIRRELVM v) {
  sq_setcompilererrorhandler(v, print_compiler_error);
  sq_newclosure(v, print_runtime_error, 0);
  sq_seterrorhandler(v);
}
