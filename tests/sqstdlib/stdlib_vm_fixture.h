// A VM with every standard library registered, and helpers to call library functions and methods
// through the C API alone (no compiled script needed).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

class StdlibVm : public ::testing::Test {
 protected:
  void SetUp() override {
    v = sq_open(1024);
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_systemlib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_pop(v, 1);
  }
  void TearDown() override { sq_close(v); }

  // Pushes root[name].
  void push_global(const char* name) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2))) << name;
    sq_remove(v, -2);
  }

  // Calls the function on top with the root table as `this` and `push_args` pushing `nargs` values;
  // the function is replaced by the result. Returns the call's result code.
  template <typename PushArgs>
  SQRESULT call_top(int nargs, PushArgs push_args) {
    sq_pushroottable(v);
    push_args();
    SQRESULT r = sq_call(v, 1 + nargs, SQTrue, SQFalse);
    if (SQ_SUCCEEDED(r)) sq_remove(v, -2);
    return r;
  }

  // Calls method `name` of the value at the top; the result is pushed above the object.
  template <typename PushArgs>
  SQRESULT call_method(const char* name, int nargs, PushArgs push_args) {
    const SQInteger top = sq_gettop(v);
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_get(v, -2))) return SQ_ERROR;
    sq_push(v, -2);
    push_args();
    SQRESULT r = sq_call(v, 1 + nargs, SQTrue, SQFalse);
    if (SQ_FAILED(r)) {
      sq_settop(v, top);
      return r;
    }
    sq_remove(v, -2);
    return r;
  }
  SQRESULT call_method(const char* name) {
    return call_method(name, 0, [] {});
  }

  std::string last_error() {
    sq_getlasterror(v);
    const SQChar* s = nullptr;
    std::string text = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) && s ? s : "<not a string>";
    sq_pop(v, 1);
    return text;
  }

  SQInteger top_integer() {
    SQInteger i = -12345;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &i)));
    return i;
  }

  HSQUIRRELVM v = nullptr;
};
