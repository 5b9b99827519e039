// The native debug hook, sq_getlocal, and waking a suspended thread with an error.
#include <cstring>
#include <string>
#include <vector>

#include "vm_fixture.h"

using sqtest::VmTest;

namespace {

std::vector<std::string> g_events;
void native_hook(HSQUIRRELVM, SQInteger type, const SQChar*, SQInteger line, const SQChar* funcname) {
  g_events.push_back(std::string(1, char(type)) + (funcname ? funcname : "?") + ":" + std::to_string(line));
}

SQInteger native_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }

SQInteger native_locals(HSQUIRRELVM v) {
  // Level 1 is the script function that called this native.
  std::string names;
  for (SQUnsignedInteger i = 0;; i++) {
    const SQChar* name = sq_getlocal(v, 1, i);
    if (!name) break;
    names += std::string(name) + ",";
    sq_pop(v, 1);
  }
  sq_pushstring(v, names.c_str(), -1);
  return 1;
}

}  // namespace

TEST_F(VmTest, NativeDebugHookSeesCallsReturnsAndLines) {
  g_events.clear();
  sq_enabledebuginfo(v, SQTrue);
  const char* src = "function g() {\n  return 1;\n}\ng();";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, SQInteger(strlen(src)), "dbg", SQFalse)));
  sq_setnativedebughook(v, native_hook);
  sq_pushroottable(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse)));
  sq_setnativedebughook(v, nullptr);
  std::vector<std::string> calls;
  for (auto& e : g_events)
    if (e[0] != 'l') calls.push_back(e.substr(0, e.find(':')));
  EXPECT_EQ(calls, (std::vector<std::string>{"cmain", "cg", "rg", "rmain"}));
  bool saw_line_2 = false;
  for (auto& e : g_events) saw_line_2 |= e == "lg:2";
  EXPECT_TRUE(saw_line_2);
}

TEST_F(VmTest, GetLocalListsParametersAndLocals) {
  Register("locals", native_locals);
  ASSERT_TRUE(Run("function f(a) { local b = 2; return locals(); } print(f(1))"));
  std::string out = Output();
  EXPECT_NE(out.find("this,"), std::string::npos);
  EXPECT_NE(out.find("a,"), std::string::npos);
  EXPECT_NE(out.find("b,"), std::string::npos);
}

TEST_F(VmTest, WakeupCanRaiseTheLastErrorInsideTheThread) {
  Register("pause", native_suspend);
  ASSERT_TRUE(
      Run("function body() { try { pause(); } catch (e) { return \"caught \" + e; } return \"no\"; }"));
  HSQUIRRELVM t = sq_newthread(v, 64);
  sq_pushroottable(t);
  sq_pushstring(t, "body", -1);
  sq_get(t, -2);
  sq_pushroottable(t);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 1, SQFalse, SQFalse)));
  ASSERT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
  sq_throwerror(t, "injected");
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQFalse, SQTrue, SQFalse, SQTrue)));
  const SQChar* s = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(t, -1, &s)));
  EXPECT_STREQ(s, "caught injected");
}

namespace {

// Reads a captured variable (an open outer) and a local through sq_getlocal with the stack filled
// one more slot each round, so one of the pushes has to grow the stack it reads from.
SQInteger native_locals_while_growing(HSQUIRRELVM v) {
  std::string seen;
  for (int round = 0; round < 600; round++) {
    sq_pushinteger(v, round);
    const SQChar* outer_name = sq_getlocal(v, 1, 0);
    const SQChar* outer_value = nullptr;
    if (!outer_name || SQ_FAILED(sq_getstring(v, -1, &outer_value))) return sq_throwerror(v, "no outer");
    std::string outer = std::string(outer_name) + "=" + outer_value;
    sq_pop(v, 1);
    std::string local;
    for (SQUnsignedInteger i = 0; local.empty(); i++) {
      const SQChar* local_name = sq_getlocal(v, 2, i);
      if (!local_name) return sq_throwerror(v, "no local");
      const SQChar* local_value = nullptr;
      if (std::string(local_name) == "kept" && SQ_SUCCEEDED(sq_getstring(v, -1, &local_value)))
        local = std::string(local_name) + "=" + local_value;
      sq_pop(v, 1);
    }
    if (round == 0)
      seen = outer + " " + local;
    else if (seen != outer + " " + local)
      return sq_throwerror(v, "locals changed while the stack grew");
  }
  sq_pushstring(v, seen.c_str(), -1);
  return 1;
}

}  // namespace

TEST_F(VmTest, GetLocalReadsValuesWhileItsPushGrowsTheStack) {
  Register("probe", native_locals_while_growing);
  ASSERT_TRUE(
      Run("function f() { local kept = \"kept\" + 1; local g = function() { return kept + probe(); };"
          " local r = g(); return r; } print(f());"))
      << LastError();
  EXPECT_EQ(Output(), "kept1kept=kept1 kept=kept1");
}

// While a thread is suspended, its frames hold the closures of the calls in progress; the host
// sees only what lies above them, so clearing the thread's stack cannot free a running function.
TEST_F(VmTest, SuspendedFramesStayOutOfTheHostsReach) {
  Register("pause", native_suspend);
  ASSERT_TRUE(
      Run("function body() { local r = (function(k) { local w = pause(); return [k + 1, w]; })(41);"
          " return r[0] + \":\" + r[1]; }"));
  HSQUIRRELVM t = sq_newthread(v, 64);
  sq_pushroottable(t);
  sq_pushstring(t, "body", -1);
  sq_get(t, -2);
  sq_pushroottable(t);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 1, SQTrue, SQFalse)));
  ASSERT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
  EXPECT_EQ(sq_gettop(t), 1);  // the value handed out by the suspension
  sq_settop(t, 0);
  sq_collectgarbage(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQTrue, SQTrue, SQFalse, SQFalse)));  // nothing pushed: null
  const SQChar* s = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(t, -1, &s)));
  EXPECT_STREQ(s, "42:(null : 0x(nil))");
  EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
}
