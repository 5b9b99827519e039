// A VM per test with print() captured, plus helpers to run script text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "squirrel.h"
#include "support/script_runner.h"

namespace sqtest {

class VmTest : public ::testing::Test {
 protected:
  HSQUIRRELVM v = nullptr;
  void SetUp() override {
    v = sq_open(64);
    print_.Attach(v);
  }
  void TearDown() override {
    if (v) sq_close(v);
  }
  // Compiles and runs `src` with the root table as `this`; true on success.
  bool Run(const std::string& src, bool raise = false) {
    return vemra::testing::RunScript(v, src, {.reportErrors = raise}).Ran();
  }
  std::string LastError() {
    sq_getlasterror(v);
    const SQChar* s = nullptr;
    std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<non-string>";
    sq_pop(v, 1);
    return r;
  }
  std::string Output() const { return print_.Text(); }
  // Stores a native function in the root table.
  void Register(const char* name, SQFUNCTION f, SQInteger nparams = 0, const char* mask = nullptr) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    if (nparams || mask) sq_setparamscheck(v, nparams, mask);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  }

  vemra::testing::PrintCapture print_;
};

}  // namespace sqtest
