// API calls driven past the runtime's limits: each must report the failure through its result
// or the last error, keep the stack effect it documents, and leave a working VM behind.
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "api/api_internal.h"
#include "vm_fixture.h"

using sqtest::VmTest;

namespace {

// One byte over the longest string or userdata the runtime makes.
const std::string& oversized_text() {
  static const std::string text(size_t(kMaxContainerSize) + 1, 'x');
  return text;
}

enum class Result { Error, Null, None };  // SQ_ERROR / NULL pointer / nothing to check

struct LimitCase {
  const char* name;
  std::function<void(HSQUIRRELVM)> operands;  // pushed before the call
  std::function<bool(HSQUIRRELVM)> call;      // true when the result reported the failure
  Result result;
  SQInteger top_change;  // against the top before the operands
  bool null_on_top;
  const char* error;
};

bool failed(SQRESULT r) { return SQ_FAILED(r); }

class ApiLimitsTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    Register(
        "native_probe",
        [](HSQUIRRELVM vm) -> SQInteger {
          sq_push(vm, 2);
          return 1;
        },
        2, ".i");
  }

  // The VM is usable: pushes succeed and a script runs and returns. A stack filled to the limit
  // holds nulls at its top, which make room for the check.
  void ExpectWorkingVm(const char* name) {
    SQInteger top = sq_gettop(v);
    sq_settop(v, std::min<SQInteger>(top, kApiStackLimit - 64));
    sq_reseterror(v);
    sq_pushinteger(v, 7);
    SQInteger seven = 0;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &seven)) && seven == 7) << name;
    const char* src = "local a = [1, 2]; a.append(native_probe(40)); return a[0] + a[2] + 1;";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, SQInteger(strlen(src)), "after", SQFalse))) << name;
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse))) << name << ": " << LastError();
    SQInteger r = 0;
    sq_getinteger(v, -1, &r);
    EXPECT_EQ(r, 42) << name;
    sq_settop(v, top);
  }

  void RunCases(const std::vector<LimitCase>& cases) {
    for (const LimitCase& c : cases) {
      SQInteger top = sq_gettop(v);
      if (c.operands) c.operands(v);
      sq_reseterror(v);
      bool reported = c.call(v);
      if (c.result != Result::None) {
        EXPECT_TRUE(reported) << c.name;
      }
      EXPECT_EQ(sq_gettop(v), top + c.top_change) << c.name;
      if (c.null_on_top) {
        EXPECT_EQ(sq_gettype(v, -1), OT_NULL) << c.name;
      }
      sq_settop(v, std::min<SQInteger>(top, kApiStackLimit - 1));  // room to read the error
      EXPECT_EQ(LastError(), c.error) << c.name;
      sq_settop(v, top);
      ExpectWorkingVm(c.name);
    }
  }
};

void push_array(HSQUIRRELVM v) { sq_newarray(v, 2); }

TEST_F(ApiLimitsTest, OversizedValuesFailWithoutLeavingTheApi) {
  const std::string& big = oversized_text();
  const std::vector<LimitCase> cases = {
      {"pushstring", nullptr,
       [&](HSQUIRRELVM vm) {
         sq_pushstring(vm, big.data(), SQInteger(big.size()));
         return true;
       },
       Result::None, 1, true, "out of memory"},
      {"pushstring strlen", nullptr,
       [&](HSQUIRRELVM vm) {
         sq_pushstring(vm, big.c_str(), -1);
         return true;
       },
       Result::None, 1, true, "out of memory"},
      {"newarray", nullptr,
       [](HSQUIRRELVM vm) {
         sq_newarray(vm, 20000000);
         return true;
       },
       Result::None, 1, true, "out of memory"},
      {"newuserdata", nullptr,
       [](HSQUIRRELVM vm) { return sq_newuserdata(vm, SQUnsignedInteger(kMaxContainerSize) + 1) == nullptr; },
       Result::Null, 1, true, "out of memory"},
      {"newuserdata wrapping size", nullptr,
       [](HSQUIRRELVM vm) { return sq_newuserdata(vm, 0xFFFFFFFFu) == nullptr; }, Result::Null, 1, true,
       "out of memory"},
      {"arrayresize", push_array, [](HSQUIRRELVM vm) { return failed(sq_arrayresize(vm, -1, 20000000)); },
       Result::Error, 1, false, "out of memory"},
      {"throwerror", nullptr, [&](HSQUIRRELVM vm) { return failed(sq_throwerror(vm, big.c_str())); },
       Result::Error, 0, false, "out of memory"},
      {"setnativeclosurename",
       [](HSQUIRRELVM vm) {
         sq_newclosure(
             vm, [](HSQUIRRELVM) -> SQInteger { return 0; }, 0);
       },
       [&](HSQUIRRELVM vm) { return failed(sq_setnativeclosurename(vm, -1, big.c_str())); }, Result::Error, 1,
       false, "out of memory"},
      {"newslot key", [&](HSQUIRRELVM vm) { sq_newtable(vm); },
       [&](HSQUIRRELVM vm) {
         sq_pushstring(vm, big.data(), SQInteger(big.size()));  // null key: refused by newslot
         sq_pushinteger(vm, 1);
         return failed(sq_newslot(vm, -3, SQFalse));
       },
       Result::Error, 1, false, "null cannot be used as index"},
      {"getscratchpad", nullptr, [](HSQUIRRELVM vm) { return sq_getscratchpad(vm, 0x7fffffff) == nullptr; },
       Result::Null, 0, false, "out of memory"},
      {"reservestack", nullptr, [](HSQUIRRELVM vm) { return failed(sq_reservestack(vm, 1 << 24)); },
       Result::Error, 0, false, "stack overflow"},
      {"settop", nullptr,
       [](HSQUIRRELVM vm) {
         sq_settop(vm, 1 << 24);
         return true;
       },
       Result::None, 0, false, "stack overflow"},
  };
  sq_pushinteger(v, 1);  // something below, which must stay
  RunCases(cases);
  EXPECT_EQ(sq_gettop(v), 1);
}

TEST_F(ApiLimitsTest, FullArrayRefusesToGrow) {
  sq_newarray(v, 0);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayresize(v, -1, kMaxArraySize)));
  const std::vector<LimitCase> cases = {
      {"arrayappend", [](HSQUIRRELVM vm) { sq_pushinteger(vm, 1); },
       [](HSQUIRRELVM vm) { return failed(sq_arrayappend(vm, -2)); }, Result::Error, 1, false,
       "out of memory"},
      {"arrayinsert", [](HSQUIRRELVM vm) { sq_pushinteger(vm, 1); },
       [](HSQUIRRELVM vm) { return failed(sq_arrayinsert(vm, -2, 0)); }, Result::Error, 0, false,
       "out of memory"},
  };
  RunCases(cases);
  EXPECT_EQ(sq_getsize(v, 1), kMaxArraySize);
}

// A stack filled by the host up to the API's limit: every push fails there, and the void ones
// still push their null, in the slots kept in reserve.
TEST_F(ApiLimitsTest, PushesAtTheStackLimitFailCleanly) {
  const std::vector<LimitCase> cases = {
      {"pushinteger", nullptr,
       [](HSQUIRRELVM vm) {
         sq_pushinteger(vm, 1);
         return true;
       },
       Result::None, 1, true, "stack overflow"},
      {"pushnull", nullptr,
       [](HSQUIRRELVM vm) {
         sq_pushnull(vm);
         return true;
       },
       Result::None, 1, true, "stack overflow"},
      {"pushstring", nullptr,
       [](HSQUIRRELVM vm) {
         sq_pushstring(vm, "abc", -1);
         return true;
       },
       Result::None, 1, true, "stack overflow"},
      {"push", nullptr,
       [](HSQUIRRELVM vm) {
         sq_push(vm, 1);
         return true;
       },
       Result::None, 1, true, "stack overflow"},
      {"pushroottable", nullptr,
       [](HSQUIRRELVM vm) {
         sq_pushroottable(vm);
         return true;
       },
       Result::None, 1, true, "stack overflow"},
      {"newtable", nullptr,
       [](HSQUIRRELVM vm) {
         sq_newtable(vm);
         return true;
       },
       Result::None, 1, true, "stack overflow"},
      {"newarray", nullptr,
       [](HSQUIRRELVM vm) {
         sq_newarray(vm, 3);
         return true;
       },
       Result::None, 1, true, "stack overflow"},
      {"newuserdata", nullptr, [](HSQUIRRELVM vm) { return sq_newuserdata(vm, 8) == nullptr; }, Result::Null,
       1, true, "stack overflow"},
      {"newthread", nullptr, [](HSQUIRRELVM vm) { return sq_newthread(vm, 16) == nullptr; }, Result::Null, 1,
       true, "stack overflow"},
      {"getlasterror", nullptr,
       [](HSQUIRRELVM vm) {
         sq_getlasterror(vm);
         return true;
       },
       Result::None, 1, true, "stack overflow"},
      {"newclosure", nullptr,
       [](HSQUIRRELVM vm) {
         sq_newclosure(
             vm, [](HSQUIRRELVM) -> SQInteger { return 0; }, 0);
         return true;
       },
       Result::None, 1, true, "stack overflow"},
      {"reservestack", nullptr, [](HSQUIRRELVM vm) { return failed(sq_reservestack(vm, 1)); }, Result::Error,
       0, false, "stack overflow"},
      {"settop", nullptr,
       [](HSQUIRRELVM vm) {
         sq_settop(vm, sq_gettop(vm) + 1);
         return true;
       },
       Result::None, 0, false, "stack overflow"},
      {"arraypop", nullptr, [](HSQUIRRELVM vm) { return failed(sq_arraypop(vm, 1, SQTrue)); }, Result::Error,
       0, false, "stack overflow"},
      {"tostring", nullptr, [](HSQUIRRELVM vm) { return failed(sq_tostring(vm, 1)); }, Result::Error, 0,
       false, "stack overflow"},
      {"clone", nullptr, [](HSQUIRRELVM vm) { return failed(sq_clone(vm, 1)); }, Result::Error, 0, false,
       "stack overflow"},
      {"getdefaultdelegate", nullptr,
       [](HSQUIRRELVM vm) { return failed(sq_getdefaultdelegate(vm, OT_ARRAY)); }, Result::Error, 0, false,
       "stack overflow"},
      {"compilebuffer", nullptr,
       [](HSQUIRRELVM vm) { return failed(sq_compilebuffer(vm, "return 1", 8, "c", SQFalse)); },
       Result::Error, 0, false, "stack overflow"},
      {"next", [](HSQUIRRELVM vm) { sq_pushnull(vm); }, [](HSQUIRRELVM vm) { return failed(sq_next(vm, 1)); },
       Result::Error, 1, true, "stack overflow"},
  };
  sq_newarray(v, 1);  // operand of the cases, below the filled stack
  sq_settop(v, kApiStackLimit);
  ASSERT_EQ(sq_gettop(v), kApiStackLimit);
  RunCases(cases);
  EXPECT_EQ(sq_getsize(v, 1), 1);
  // Pushes that keep failing use up the reserve, then nothing more is pushed.
  sq_reseterror(v);
  for (int i = 0; i < kApiStackReserve + 4; i++) sq_pushinteger(v, i);
  EXPECT_EQ(sq_gettop(v), kMaxStackSlots);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  sq_settop(v, 0);
  ExpectWorkingVm("after the reserve");
}

// Inside a native called by the VM the failure becomes a script error the script can catch.
TEST_F(ApiLimitsTest, FailuresInsideANativeRaiseInTheScript) {
  Register("huge_string", [](HSQUIRRELVM vm) -> SQInteger {
    const std::string& big = oversized_text();
    sq_pushstring(vm, big.data(), SQInteger(big.size()));
    return 1;
  });
  Register("huge_userdata", [](HSQUIRRELVM vm) -> SQInteger {
    if (!sq_newuserdata(vm, 0xFFFFFFFFu)) return sq_throwerror(vm, "NULL returned");
    return 1;
  });
  Register("deep_stack", [](HSQUIRRELVM vm) -> SQInteger {
    sq_settop(vm, 1 << 24);
    return 0;
  });
  ASSERT_TRUE(
      Run("foreach (f in [huge_string, huge_userdata, deep_stack])\n"
          "  try { f(); print(\"returned \"); } catch (e) { print(e + \"; \"); }"));
  EXPECT_EQ(Output(), "out of memory; out of memory; stack overflow; ");
  ExpectWorkingVm("after the natives");
}

// The host's own code in a native may throw std::bad_alloc: uncaught by the script, the call
// fails and the VM is idle and usable again, without frames of the abandoned script left on it.
TEST_F(ApiLimitsTest, ANativesOwnAllocationFailureLeavesACleanVm) {
  Register("host_code", [](HSQUIRRELVM) -> SQInteger { throw std::bad_alloc(); });
  const std::string src = "function f() { local t = {}; host_code(); } f();";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), "t", SQFalse)));
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)));
  EXPECT_EQ(LastError(), "out of memory");
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
  EXPECT_EQ(sq_gettop(v), 1);  // the closure stays, as after any failed call
  sq_settop(v, 0);
  ExpectWorkingVm("after the native");
}

TEST_F(ApiLimitsTest, OversizedInitialStackIsOnlyAHint) {
  HSQUIRRELVM thread = sq_newthread(v, 0x7fffffff);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
  const char* src = "return 5;";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(thread, src, SQInteger(strlen(src)), "t", SQFalse)));
  sq_pushroottable(thread);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(thread, 1, SQTrue, SQFalse)));
  SQInteger r = 0;
  sq_getinteger(thread, -1, &r);
  EXPECT_EQ(r, 5);
}

}  // namespace
