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
  // Registers root slot `name` = the closure `make` pushes; the result of `make`.
  template <class Make>
  SQRESULT Register(const char* name, Make make) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    const SQRESULT r = make();
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    return r;
  }
  // Registers `name` with its ordinary function, check and frameless form; the result of sq_setfastform.
  SQRESULT RegisterFast(const char* name, SQFUNCTION slow, SQFASTFUNCTION fast, SQInteger nparams,
                        const char* mask, SQUnsignedInteger freeVariables = 0) {
    return Register(name, [&] {
      for (SQUnsignedInteger k = 0; k < freeVariables; k++) sq_pushinteger(v, SQInteger(k));
      sq_newclosure(v, slow, freeVariables);
      sq_setparamscheck(v, nparams, mask);
      return sq_setfastform(v, -1, fast);
    });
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

namespace {

// scaled(a, b, ...): the sum of its arguments times the integer in its free variable's bytes.
SQInteger scaled_slow(HSQUIRRELVM v) {
  g_slow_calls++;
  SQInteger sum = 0;
  for (SQInteger k = 2; k < sq_gettop(v); k++) {
    SQInteger n = 0;
    if (SQ_FAILED(sq_getinteger(v, k, &n))) return sq_throwerror(v, "not a number");
    sum += n;
  }
  SQUserPointer data = nullptr;
  sq_getuserdata(v, sq_gettop(v), &data, nullptr);
  sq_pushinteger(v, sum * *static_cast<SQInteger*>(data));
  return 1;
}

// Declines what is not an integer; raises for zero.
SQInteger scaled_fast(HSQUIRRELVM v, const HSQOBJECT* args, SQInteger nargs, SQUserPointer data,
                      HSQOBJECT* result) {
  SQInteger sum = 0;
  for (SQInteger k = 1; k < nargs; k++) {
    if (args[k]._type != OT_INTEGER) return 0;
    if (args[k]._unVal.nInteger == 0) return sq_throwerror(v, "zero");
    sum += args[k]._unVal.nInteger;
  }
  result->_type = OT_INTEGER;
  result->_unVal.nInteger = sum * *static_cast<SQInteger*>(data);
  return 1;
}

// relay(f, x): calls script function f(x) from inside the frameless form and answers its result.
SQInteger relay_slow(HSQUIRRELVM v) {
  g_slow_calls++;
  return sq_throwerror(v, "relay has no ordinary form");
}

SQInteger relay_fast(HSQUIRRELVM v, const HSQOBJECT* args, SQInteger, SQUserPointer, HSQOBJECT* result) {
  const HSQOBJECT function = args[1], argument = args[2];  // args goes stale once the stack grows
  const SQInteger top = sq_gettop(v);
  sq_pushobject(v, function);
  sq_pushroottable(v);
  sq_pushobject(v, argument);
  if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse))) {
    sq_settop(v, top);
    return SQ_ERROR;
  }
  HSQOBJECT answer;
  sq_getstackobj(v, -1, &answer);
  const bool number = answer._type == OT_INTEGER;
  *result = answer;
  sq_settop(v, top);
  return number ? 1 : sq_throwerror(v, "not a number");
}

class FastMethodTest : public FastFormTest {
 protected:
  // Registers `name` with a free variable holding `factor` (a userdata) and its method form.
  SQRESULT RegisterMethod(const char* name, SQFUNCTION slow, SQFASTMETHOD fast, SQInteger factor = 1) {
    return Register(name, [&] {
      *static_cast<SQInteger*>(sq_newuserdata(v, sizeof factor)) = factor;
      sq_newclosure(v, slow, 1);
      return sq_setfastmethod(v, -1, fast);
    });
  }
};

}  // namespace

TEST_F(FastMethodTest, FormReadsItsFreeVariableAndDeclinesToTheOrdinaryFunction) {
  ASSERT_TRUE(SQ_SUCCEEDED(RegisterMethod("scaled", scaled_slow, scaled_fast, 3)));
  ASSERT_TRUE(
      Run("local s = 0; for (local i = 1; i <= 4; i++) s += scaled(i, 1, 1, 1, 1, 1, 1);"
          "print(s + \" \" + scaled(2.5, 1) + \" \" + scaled());",
          true));
  // Seven arguments besides `this` take the form; a float and an empty call go to the ordinary function.
  EXPECT_EQ(Output(), "102 9 0");
  EXPECT_EQ(g_slow_calls, 1);
  // Beyond the VM's limit of arguments the ordinary function answers.
  g_slow_calls = 0;
  ASSERT_TRUE(Run("print(scaled(1, 1, 1, 1, 1, 1, 1, 1))", true));
  EXPECT_EQ(g_slow_calls, 1);
}

// The form's error is the call's: catchable, and seen by the handler with the calling frame on top, as a
// native's error returned from its frame.
TEST_F(FastMethodTest, FormErrorsAreRaisedWhereTheCallWasMade) {
  ASSERT_TRUE(SQ_SUCCEEDED(RegisterMethod("scaled", scaled_slow, scaled_fast)));
  ASSERT_TRUE(Run("local n = 5; try { n = scaled(1, 0); } catch (e) { print(e + \" \" + n); }", true));
  EXPECT_EQ(Output(), "zero 5");
  sq_newclosure(v, record_error, 0);
  sq_seterrorhandler(v);
  g_handler_error.clear();
  EXPECT_FALSE(Run("scaled(0)", true));
  EXPECT_EQ(g_handler_error, "zero@main");
  EXPECT_EQ(g_slow_calls, 0);
}

// A form may call back into the VM: the callback's frames grow the stack (moving it), and the result
// still lands in the caller's register, whose other registers keep their values.
TEST_F(FastMethodTest, FormsThatCallBackFindTheirRegistersAnew) {
  ASSERT_TRUE(SQ_SUCCEEDED(RegisterMethod("relay", relay_slow, relay_fast)));
  ASSERT_TRUE(
      Run("function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1); }"
          "local kept = \"k\" + 1; local r = relay(deep, 5000); print(kept + \" \" + r + \" \" + "
          "relay(function(x) { return x * 2; }, 21));",
          true));
  EXPECT_EQ(Output(), "k1 5000 42");
  EXPECT_FALSE(Run("relay(function(x) { return \"s\"; }, 1)"));
  EXPECT_EQ(LastError(), "not a number");
  EXPECT_FALSE(Run("relay(function(x) { return undefined_name; }, 1)"));
  EXPECT_EQ(g_slow_calls, 0);
}

TEST_F(FastMethodTest, OnlyClosuresItCanServeTakeAForm) {
  // An environment-bound copy takes the ordinary function.
  ASSERT_TRUE(SQ_SUCCEEDED(RegisterMethod("scaled", scaled_slow, scaled_fast, 2)));
  ASSERT_TRUE(Run("local b = scaled.bindenv({}); print(b(1, 2));", true));
  EXPECT_EQ(Output(), "6");
  EXPECT_EQ(g_slow_calls, 1);
  // A parameter check that admits more arguments than a frameless call carries leaves none.
  sq_newclosure(v, scaled_slow, 0);
  sq_setparamscheck(v, 9, nullptr);
  EXPECT_TRUE(SQ_FAILED(sq_setfastmethod(v, -1, scaled_fast)));
  sq_pop(v, 1);
}

namespace {

// label(n): "<n>" made through the API and pushed on top of a number the form leaves for the call to drop.
SQInteger label_fast(HSQUIRRELVM v, const HSQOBJECT* args, SQInteger nargs, SQUserPointer, HSQOBJECT*) {
  if (nargs != 2 || args[1]._type != OT_INTEGER) return 0;
  const std::string text = "<" + std::to_string(args[1]._unVal.nInteger) + ">";
  sq_pushinteger(v, 99);
  sq_pushstring(v, text.c_str(), -1);
  return SQ_FASTRESULT_PUSHED;
}

}  // namespace

// A pushed result is the call's, and the form serves the closure as a class's metamethod too.
TEST_F(FastMethodTest, PushedResultsAndMetamethodCalls) {
  ASSERT_TRUE(SQ_SUCCEEDED(RegisterMethod("label", relay_slow, label_fast)));
  ASSERT_TRUE(Run("class Box { _add = label; } local s = label(4) + (Box() + 5); print(s);", true));
  EXPECT_EQ(Output(), "<4><5>");
  EXPECT_EQ(g_slow_calls, 0);
}
