// Calls through the API: natives, parameter checks, free variables, errors and the error handler.
#include <cstring>
#include <iterator>
#include <string>

#include "sqcalltruth.h"
#include "vm_fixture.h"

using sqtest::VmTest;

namespace {

SQInteger native_sum(HSQUIRRELVM v) {
  SQInteger n = sq_gettop(v), total = 0;
  for (SQInteger i = 2; i <= n; i++) {
    SQInteger x;
    if (SQ_FAILED(sq_getinteger(v, i, &x))) return sq_throwerror(v, "integers only");
    total += x;
  }
  sq_pushinteger(v, total);
  return 1;
}

// Reports how the stack looks: arguments first, free variables above them.
SQInteger native_layout(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  const SQChar *fv1, *fv2;
  sq_getstring(v, top - 1, &fv1);
  sq_getstring(v, top, &fv2);
  std::string s = std::to_string(top) + ":" + fv1 + fv2;
  sq_pushstring(v, s.c_str(), -1);
  return 1;
}

SQInteger native_throw_table(HSQUIRRELVM v) {
  sq_newtable(v);
  sq_pushstring(v, "code", -1);
  sq_pushinteger(v, 7);
  sq_newslot(v, -3, SQFalse);
  return sq_throwobject(v);
}

int g_handler_calls = 0;
std::string g_handler_error;
SQInteger error_handler(HSQUIRRELVM v) {
  g_handler_calls++;
  const SQChar* s;
  if (SQ_SUCCEEDED(sq_getstring(v, 2, &s))) g_handler_error = s;
  SQStackInfos si;
  // The handler runs before the stack unwinds: the raising function is still visible.
  if (SQ_SUCCEEDED(sq_stackinfos(v, 1, &si))) g_handler_error += std::string("@") + si.funcname;
  return 0;
}

std::string g_compile_error;
void compile_error_handler(HSQUIRRELVM, const SQChar* desc, const SQChar* src, SQInteger line,
                           SQInteger col) {
  g_compile_error = std::string(desc) + "|" + src + "|" + std::to_string(line) + "|" + std::to_string(col);
}

}  // namespace

TEST_F(VmTest, NativeFunctionCalledFromScript) {
  Register("sum", native_sum);
  ASSERT_TRUE(Run("print(sum(1, 2, 3, 4))"));
  EXPECT_EQ(Output(), "10");
  EXPECT_FALSE(Run("sum(1, \"x\")"));
  EXPECT_EQ(LastError(), "integers only");
}

TEST_F(VmTest, ParamsCheckRejectsCountAndType) {
  Register("f", native_sum, -2, "tn|s");
  EXPECT_TRUE(Run("f(1)"));
  EXPECT_FALSE(Run("f()"));
  EXPECT_EQ(LastError(), "wrong number of parameters");
  EXPECT_FALSE(Run("f([])"));
  EXPECT_EQ(LastError(), "parameter 1 has an invalid type 'array' ; expected: 'integer|float|string'");
  Register("g", native_sum, SQ_MATCHTYPEMASKSTRING, "ti");
  EXPECT_FALSE(Run("g(1, 2)"));
  EXPECT_EQ(LastError(), "wrong number of parameters");
}

TEST_F(VmTest, FreeVariablesSitAboveTheArguments) {
  sq_pushroottable(v);
  sq_pushstring(v, "layout", -1);
  sq_pushstring(v, "A", -1);
  sq_pushstring(v, "B", -1);
  sq_newclosure(v, native_layout, 2);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  EXPECT_EQ(sq_gettop(v), 0);
  ASSERT_TRUE(Run("print(layout(1, 2))"));
  EXPECT_EQ(Output(), "5:AB");  // this + 2 args + 2 free variables
  sq_pushroottable(v);
  sq_pushstring(v, "layout", -1);
  sq_get(v, -2);
  EXPECT_STREQ(sq_getfreevariable(v, -1, 1), "@NATIVE");
  EXPECT_EQ(sq_gettype(v, -1), OT_STRING);
  EXPECT_EQ(sq_getfreevariable(v, -2, 2), nullptr);
}

TEST_F(VmTest, CallPopsParametersAndKeepsTheCallee) {
  ASSERT_TRUE(Run("function add(a, b = 10) { return a + b; }"));
  sq_pushroottable(v);
  sq_pushstring(v, "add", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_pushroottable(v);
  sq_pushinteger(v, 5);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
  SQInteger r;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 15);
  EXPECT_EQ(sq_gettop(v), 3);  // root, closure, result
  sq_pop(v, 1);
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
  EXPECT_EQ(LastError(), "wrong number of parameters");
  EXPECT_EQ(sq_gettop(v), 2);
}

TEST_F(VmTest, ThrownObjectsReachTheHostUnchanged) {
  Register("boom", native_throw_table);
  ASSERT_TRUE(Run("try { boom(); } catch (e) { print(e.code); }"));
  EXPECT_EQ(Output(), "7");
  EXPECT_FALSE(Run("throw [1, 2]"));
  sq_getlasterror(v);
  EXPECT_EQ(sq_gettype(v, -1), OT_ARRAY);
  EXPECT_EQ(sq_getsize(v, -1), 2);
}

TEST_F(VmTest, ErrorHandlerSeesUncaughtErrorsWithTheStackIntact) {
  g_handler_calls = 0;
  g_handler_error.clear();
  sq_newclosure(v, error_handler, 0);
  sq_seterrorhandler(v);
  EXPECT_TRUE(Run("try { throw \"caught\"; } catch (e) {}", true));
  EXPECT_EQ(g_handler_calls, 0);
  EXPECT_FALSE(Run("function inner() { local t = {}; return t.missing; } inner();", true));
  EXPECT_EQ(g_handler_calls, 1);
  EXPECT_EQ(g_handler_error, "the index 'missing' does not exist@inner");
  EXPECT_FALSE(Run("throw 1", false));  // raiseerror off: no report
  EXPECT_EQ(g_handler_calls, 1);
  sq_notifyallexceptions(v, SQTrue);
  EXPECT_TRUE(Run("try { throw \"x\"; } catch (e) {}", true));
  EXPECT_EQ(g_handler_calls, 2);
}

// The truth call answers what sq_call and sq_tobool answer together, and fails as sq_call fails:
// same result, same stack, same error, same reports to the handler.
TEST_F(VmTest, TruthCallAgreesWithCallAndToBool) {
  g_handler_calls = 0;
  sq_newclosure(v, error_handler, 0);
  sq_seterrorhandler(v);
  Register("sum", native_sum);
  ASSERT_TRUE(Run(R"(
    class C {}
    cases <- [
      function() { return null }, function() { return 0 }, function() { return 0.0 },
      function() { return false }, function() { return "" }, function() { return C() },
      function() { return -0.5 }, function() { return this.v }, function() {},
      function() { throw "thrown" }, function() { return missing }, sum, {},
      function(a) { return a }
    ]
  )"));
  sq_pushroottable(v);
  sq_pushstring(v, "cases", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  // The answer of each case: its truth, or -1 where the call fails.
  const int expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 0, -1, -1, 0, -1, -1};
  ASSERT_EQ(sq_getsize(v, -1), SQInteger(std::size(expected)));
  struct Outcome {
    SQRESULT result;
    SQBool truth;
    SQInteger top;
    int reports;
    std::string error;
  };
  for (SQInteger i = 0; i < SQInteger(std::size(expected)); i++) {
    SCOPED_TRACE(i);
    for (SQBool raise : {SQTrue, SQFalse}) {
      Outcome outcomes[2];
      for (int way = 0; way < 2; way++) {
        Outcome& o = outcomes[way];
        sq_reseterror(v);
        const int reports = g_handler_calls;
        const SQInteger top = sq_gettop(v);
        sq_pushinteger(v, i);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
        sq_newtable(v);
        sq_pushstring(v, "v", -1);
        sq_pushinteger(v, 7);
        sq_newslot(v, -3, SQFalse);
        o.truth = 2;  // neither answer: a failed call leaves it alone
        if (way == 0) {
          o.result = sqx_calltruth(v, 1, raise, &o.truth);
        } else {
          o.result = sq_call(v, 1, SQTrue, raise);
          if (SQ_SUCCEEDED(o.result)) {
            sq_tobool(v, -1, &o.truth);
            sq_pop(v, 1);
          }
        }
        o.top = sq_gettop(v) - top;
        o.reports = g_handler_calls - reports;
        o.error = SQ_FAILED(o.result) ? LastError() : "";
        sq_settop(v, top);
      }
      EXPECT_EQ(outcomes[0].result, outcomes[1].result);
      EXPECT_EQ(outcomes[0].truth, outcomes[1].truth);
      EXPECT_EQ(outcomes[0].top, outcomes[1].top);
      EXPECT_EQ(outcomes[0].reports, outcomes[1].reports);
      EXPECT_EQ(outcomes[0].error, outcomes[1].error);
      if (expected[i] < 0) {
        EXPECT_TRUE(SQ_FAILED(outcomes[0].result));
        EXPECT_EQ(outcomes[0].truth, 2u);
        if (i == 9) {
          EXPECT_EQ(outcomes[0].reports, raise ? 1 : 0);  // the script's own throw
        }
      } else {
        EXPECT_TRUE(SQ_SUCCEEDED(outcomes[0].result));
        EXPECT_EQ(outcomes[0].truth, SQBool(expected[i]));
      }
    }
  }
}

TEST_F(VmTest, CompileErrorsGoToTheCompilerHandler) {
  g_compile_error.clear();
  sq_setcompilererrorhandler(v, compile_error_handler);
  const char* src = "local a = 1;\nlocal b = );";
  EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, src, SQInteger(strlen(src)), "bad.nut", SQTrue)));
  EXPECT_EQ(sq_gettop(v), 0);
  EXPECT_EQ(g_compile_error.substr(0, g_compile_error.find('|', g_compile_error.find('|') + 1)),
            "expression expected|bad.nut");
  EXPECT_EQ(LastError(), "expression expected");
  g_compile_error.clear();
  EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, src, SQInteger(strlen(src)), "bad.nut", SQFalse)));
  EXPECT_TRUE(g_compile_error.empty());
}

TEST_F(VmTest, ConstTableFeedsTheCompiler) {
  sq_pushconsttable(v);
  sq_pushstring(v, "LIMIT", -1);
  sq_pushinteger(v, 42);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  ASSERT_TRUE(Run("const K = 3; enum E { a, b = 5 } print(LIMIT + K + E.b)"));
  EXPECT_EQ(Output(), "50");
  ASSERT_TRUE(Run("print(K)"));  // constants persist for later compilations
  EXPECT_EQ(Output(), "503");
}

TEST_F(VmTest, RecursionLimitsRaiseCatchableErrors) {
  ASSERT_TRUE(
      Run("function down(n) { return 1 + down(n + 1); }\n"
          "try { down(0); } catch (e) { print(e); }"));
  EXPECT_EQ(Output(), "stack overflow");
  print_.Clear();
  ASSERT_TRUE(
      Run("class R { function _get(k) { return this[k + \"x\"]; } }\n"
          "try { R().a; } catch (e) { print(e); }"));
  EXPECT_EQ(Output(), "Native stack overflow");
}

TEST_F(VmTest, GetCalleeAndStackInfosFromANative) {
  Register("who", [](HSQUIRRELVM vm) -> SQInteger {
    SQStackInfos si;
    if (SQ_FAILED(sq_stackinfos(vm, 1, &si))) return sq_throwerror(vm, "no caller");
    sq_pushstring(vm, si.funcname, -1);
    return 1;
  });
  ASSERT_TRUE(Run("function caller() { return who(); } print(caller())"));
  EXPECT_EQ(Output(), "caller");
  SQStackInfos si;
  EXPECT_TRUE(SQ_FAILED(sq_stackinfos(v, 0, &si)));  // nothing is running
}
