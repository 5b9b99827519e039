// Frameless forms of natives: the interpreter calls them without a frame, yet scripts see the same
// results, errors and object lifetimes as through the ordinary function.
#include "vm_fixture.h"

using sqtest::VmTest;

namespace {

int g_slow_calls = 0;

// twice(n): the ordinary function, counted.
SQInteger twice_slow(HSQUIRRELVM v) {
  g_slow_calls++;
  SQInteger n = 0;
  sq_getinteger(v, 2, &n);
  sq_pushinteger(v, n * 2);
  return 1;
}

// Declines negative numbers, so the ordinary function answers those.
SQBool twice_fast(HSQUIRRELVM, const HSQOBJECT* args, SQInteger nargs, HSQOBJECT* result) {
  if (nargs != 2 || args[1]._type != OT_INTEGER || args[1]._unVal.nInteger < 0) return SQFalse;
  result->_type = OT_INTEGER;
  result->_unVal.nInteger = args[1]._unVal.nInteger * 2;
  return SQTrue;
}

SQInteger pick_slow(HSQUIRRELVM v) {
  g_slow_calls++;
  sq_push(v, 2);
  return 1;
}

// Answers its argument itself: the VM must take its own reference.
SQBool pick_fast(HSQUIRRELVM, const HSQOBJECT* args, SQInteger, HSQOBJECT* result) {
  *result = args[1];
  return SQTrue;
}

std::string g_handler_error;
SQInteger record_error(HSQUIRRELVM v) {
  const SQChar* s = nullptr;
  g_handler_error = SQ_SUCCEEDED(sq_getstring(v, 2, &s)) ? s : "?";
  SQStackInfos si;
  if (SQ_SUCCEEDED(sq_stackinfos(v, 1, &si))) g_handler_error += std::string("@") + si.funcname;
  return 0;
}

class FastFormTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    g_slow_calls = 0;
  }
  // Registers `name` with its ordinary function, check and frameless form; the result of sq_setfastform.
  SQRESULT RegisterFast(const char* name, SQFUNCTION slow, SQFASTFUNCTION fast, SQInteger nparams,
                        const char* mask, SQUnsignedInteger freeVariables = 0) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    for (SQUnsignedInteger k = 0; k < freeVariables; k++) sq_pushinteger(v, SQInteger(k));
    sq_newclosure(v, slow, freeVariables);
    sq_setparamscheck(v, nparams, mask);
    const SQRESULT r = sq_setfastform(v, -1, fast);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    return r;
  }
};

}  // namespace

TEST_F(FastFormTest, HostFormAnswersAndDeclinesToTheOrdinaryFunction) {
  ASSERT_TRUE(SQ_SUCCEEDED(RegisterFast("twice", twice_slow, twice_fast, 2, ".n")));
  ASSERT_TRUE(
      Run("local s = 0; for (local i = 0; i < 10; i++) s += twice(i); print(s + \" \" + twice(-4));", true));
  EXPECT_EQ(Output(), "90 -8");
  EXPECT_EQ(g_slow_calls, 1);
  // The parameter check still stands in front of both forms.
  EXPECT_FALSE(Run("twice(\"x\")"));
  EXPECT_NE(LastError().find("parameter 1 has an invalid type"), std::string::npos);
  EXPECT_FALSE(Run("twice(1, 2)"));
  EXPECT_EQ(LastError(), "wrong number of parameters");
}

TEST_F(FastFormTest, CallsThroughTheApiTakeTheOrdinaryFunction) {
  ASSERT_TRUE(SQ_SUCCEEDED(RegisterFast("twice", twice_slow, twice_fast, 2, ".n")));
  sq_pushroottable(v);
  sq_pushstring(v, "twice", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_pushroottable(v);
  sq_pushinteger(v, 21);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQTrue)));
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 42);
  EXPECT_EQ(g_slow_calls, 1);
}

TEST_F(FastFormTest, ResultBorrowedFromTheArgumentsOutlivesThem) {
  ASSERT_TRUE(SQ_SUCCEEDED(RegisterFast("pick", pick_slow, pick_fast, 2, nullptr)));
  ASSERT_TRUE(
      Run("local r = pick({x = 5}); collectgarbage(); local s = pick(\"a\" + \"b\"); print(r.x + s);", true));
  EXPECT_EQ(Output(), "5ab");
  EXPECT_EQ(g_slow_calls, 0);
}

TEST_F(FastFormTest, OnlyClosuresItCanServeTakeAForm) {
  EXPECT_TRUE(SQ_FAILED(RegisterFast("free", twice_slow, twice_fast, 2, ".n", 1)));
  EXPECT_TRUE(SQ_FAILED(RegisterFast("many", twice_slow, twice_fast, 5, nullptr)));
  // A new parameter check drops the form.
  ASSERT_TRUE(SQ_SUCCEEDED(RegisterFast("twice", twice_slow, twice_fast, 2, ".n")));
  sq_pushroottable(v);
  sq_pushstring(v, "twice", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_setparamscheck(v, 2, ".n");
  sq_pop(v, 2);
  ASSERT_TRUE(Run("print(twice(3))", true));
  EXPECT_EQ(Output(), "6");
  EXPECT_EQ(g_slow_calls, 1);
}

// A built-in's form declines what it cannot answer; the ordinary function raises the error, and the
// handler sees the calling script frame on top, as before built-ins had frameless forms.
TEST_F(FastFormTest, BuiltinErrorsComeFromTheOrdinaryFunction) {
  sq_newclosure(v, record_error, 0);
  sq_seterrorhandler(v);
  const struct {
    const char* call;
    const char* seen;
  } cases[] = {
      {"[].pop()", "empty array@main"},
      {"[].top()", "top() on a empty array@main"},
      {"\"abc\".slice(2, 1)", "wrong indexes@main"},
      {"\"abc\".slice(0, 9)", "slice out of range@main"},
  };
  for (const auto& c : cases) {
    g_handler_error.clear();
    EXPECT_FALSE(Run(c.call, true)) << c.call;
    EXPECT_EQ(g_handler_error, c.seen) << c.call;
  }
}

// The frame a native call would have made released its arguments on return; the frameless call does
// too, so an object whose last reference was an argument goes at once, not when its register is reused.
// (The check reads a weak slot of a table, which uses no register above the call's.)
TEST_F(FastFormTest, ArgumentsAreReleasedOnReturn) {
  for (const char* call : {"type(t)", "t.len()", "t.weakref()"}) {
    print_.Clear();
    const std::string src = std::string("local t = {}; local holder = {w = t.weakref()}; ") + call +
                            "; t = null; local gone = holder.w == null; print(gone);";
    ASSERT_TRUE(Run(src, true)) << call;
    EXPECT_EQ(Output(), "true") << call;
  }
}
