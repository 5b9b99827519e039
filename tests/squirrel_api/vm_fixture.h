// A VM per test with print() captured, plus helpers to run script text.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "squirrel.h"

namespace sqtest {

inline std::string& captured_output() {
  static std::string out;
  return out;
}

inline void capture_print(HSQUIRRELVM, const SQChar* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  captured_output() += buf;
}

class VmTest : public ::testing::Test {
 protected:
  HSQUIRRELVM v = nullptr;
  void SetUp() override {
    captured_output().clear();
    v = sq_open(64);
    sq_setprintfunc(v, capture_print, capture_print);
  }
  void TearDown() override {
    if (v) sq_close(v);
  }
  // Compiles and runs `src` with the root table as `this`; true on success.
  bool Run(const std::string& src, bool raise = false) {
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), "test", SQFalse))) return false;
    sq_pushroottable(v);
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, raise ? SQTrue : SQFalse));
    sq_settop(v, top);
    return ok;
  }
  std::string LastError() {
    sq_getlasterror(v);
    const SQChar* s = nullptr;
    std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<non-string>";
    sq_pop(v, 1);
    return r;
  }
  std::string Output() const { return captured_output(); }
  // Stores a native function in the root table.
  void Register(const char* name, SQFUNCTION f, SQInteger nparams = 0, const char* mask = nullptr) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    if (nparams || mask) sq_setparamscheck(v, nparams, mask);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  }
};

}  // namespace sqtest
