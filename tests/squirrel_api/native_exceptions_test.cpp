// C++ exceptions leaving natives and release hooks: a script catches running out of memory, a
// host's own exception reaches the host past a VM with no frames of the abandoned script left,
// and nothing leaves a release hook.
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "vm_fixture.h"

using sqtest::VmTest;

namespace {

struct HostError {};

SQInteger throw_bad_alloc(HSQUIRRELVM) { throw std::bad_alloc(); }
SQInteger throw_length_error(HSQUIRRELVM) { throw std::length_error("vector"); }
SQInteger throw_host_error(HSQUIRRELVM) { throw HostError{}; }

std::vector<std::string>& handled_errors() {
  static std::vector<std::string> errors;
  return errors;
}

SQInteger record_error(HSQUIRRELVM vm) {
  const SQChar* s = nullptr;
  handled_errors().push_back(SQ_SUCCEEDED(sq_getstring(vm, 2, &s)) ? s : "<non-string>");
  return 0;
}

class NativeExceptionsTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    handled_errors().clear();
    sq_newclosure(v, record_error, 0);
    sq_seterrorhandler(v);
    Register("host_throw", throw_host_error);
  }

  bool Compile(const std::string& src) {
    return SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), "t", SQFalse));
  }

  // No frame of an abandoned call is left, no trap of it catches a later error, the error handler
  // still sees uncaught errors, and scripts run. `top` is the stack top expected now.
  void ExpectCleanVm(const std::string& name, SQInteger top) {
    EXPECT_EQ(sq_gettop(v), top) << name;
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE) << name;
    SQStackInfos si;
    EXPECT_TRUE(SQ_FAILED(sq_stackinfos(v, 0, &si))) << name;
    handled_errors().clear();
    // Deeper than the abandoned script, so a stale trap would be in reach.
    ASSERT_TRUE(
        Compile("function a() { b(); } function b() { c(); } function c() { d(); }\n"
                "function d() { throw \"later\"; } a();"))
        << name;
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))) << name;
    EXPECT_EQ(LastError(), "later") << name;
    EXPECT_EQ(handled_errors(), std::vector<std::string>{"later"}) << name;
    sq_settop(v, top);
    ASSERT_TRUE(Compile("local s = 0; foreach (x in [1, 2, 3]) s += x; return s;")) << name;
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue))) << name;
    SQInteger r = 0;
    sq_getinteger(v, -1, &r);
    EXPECT_EQ(r, 6) << name;
    sq_settop(v, top);
    handled_errors().clear();
  }
};

// Through a native, a metamethod (its own interpreter run), a generator and deep recursion past
// the native nesting limit: each time the script's own try sees "out of memory".
TEST_F(NativeExceptionsTest, ScriptsCatchANativesAllocationFailure) {
  const struct {
    const char* name;
    SQFUNCTION native;
  } throwers[] = {{"bad_alloc", throw_bad_alloc}, {"length_error", throw_length_error}};
  for (const auto& t : throwers) {
    Register("host_code", t.native);
    print_.Clear();
    ASSERT_TRUE(
        Run("function f() { try { host_code(); } catch (e) { return e; } }\n"
            "print(f() + \"; \");\n"
            "class Lazy { function _get(k) { return ::host_code(); } }\n"
            "try { Lazy().x; } catch (e) { print(\"get: \" + e + \"; \"); }\n"
            "function gen() { yield 1; host_code(); }\n"
            "local g = gen(); resume g;\n"
            "try { resume g; } catch (e) { print(\"gen: \" + e + \" \" + g.getstatus() + \"; \"); }\n"
            "local n = 0;\n"
            "for (local i = 0; i < 300; i++) try { host_code(); } catch (e) { n++; }\n"
            "print(n);",
            true))
        << t.name << ": " << LastError();
    EXPECT_EQ(Output(), "out of memory; get: out of memory; gen: out of memory dead; 300") << t.name;
    EXPECT_TRUE(handled_errors().empty()) << t.name;
    ExpectCleanVm(t.name, 0);
  }
}

// Uncaught, it fails the call like any error: the error handler sees it once.
TEST_F(NativeExceptionsTest, AnUncaughtAllocationFailureIsReported) {
  Register("host_code", throw_bad_alloc);
  ASSERT_TRUE(Compile("function f() { host_code(); } f();"));
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)));
  EXPECT_EQ(LastError(), "out of memory");
  EXPECT_EQ(handled_errors(), std::vector<std::string>{"out of memory"});
  ExpectCleanVm("uncaught", 1);
}

// A host's own exception is not the script's to catch: it reaches the host through every way the
// VM runs script, and the VM is left as after a failed call.
TEST_F(NativeExceptionsTest, HostExceptionsPassThroughAndLeaveNoFrames) {
  const struct {
    const char* name;
    const char* src;
  } cases[] = {
      {"nested frames with traps",
       "function inner() { try { host_throw(); } catch (e) { print(\"caught\"); } }\n"
       "function outer() { local t = {}; try { inner(); } catch (e) { print(\"caught\"); } }\n"
       "try { outer(); } catch (e) { print(\"caught\"); }"},
      {"metamethod",
       "class M { function _add(o) { return host_throw(); } }\n"
       "try { M() + 1; } catch (e) { print(\"caught\"); }"},
      {"generator",
       "function gen() { yield 1; try { host_throw(); } catch (e) { print(\"caught\"); } }\n"
       "::g <- gen(); resume g; try { resume g; } catch (e) { print(\"caught\"); }"},
      {"tail call",
       "function t() { return host_throw(); } function u() { try { return t(); } catch (e) {} }\n"
       "u();"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Compile(c.src)) << c.name;
    sq_pushroottable(v);
    EXPECT_THROW(sq_call(v, 1, SQFalse, SQTrue), HostError) << c.name;
    EXPECT_EQ(Output(), "") << c.name;
    EXPECT_TRUE(handled_errors().empty()) << c.name;
    ExpectCleanVm(c.name, 1);
    sq_settop(v, 0);
  }
  // The generator whose frame was abandoned cannot be resumed again.
  ASSERT_TRUE(Run("print(g.getstatus())"));
  EXPECT_EQ(Output(), "dead");
}

// sq_resume of a generator that fails: the error is returned and its frame is gone, whether the
// failure was a script error, running out of memory, or a host's exception passing through.
TEST_F(NativeExceptionsTest, ResumeLeavesNoFramesAfterAFailure) {
  Register("host_code", throw_bad_alloc);
  ASSERT_TRUE(Run("function gen(f) { yield 1; f(); yield 2; }"));
  const struct {
    const char* name;
    const char* thrower;
    const char* error;  // nullptr: HostError passes
  } cases[] = {
      {"script error", "function() { throw \"bad\"; }", "bad"},
      {"out of memory", "host_code", "out of memory"},
      {"host exception", "host_throw", nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Run(std::string("::g <- gen(") + c.thrower + "); resume g;")) << c.name;
    sq_pushroottable(v);
    sq_pushstring(v, "g", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2))) << c.name;
    if (c.error) {
      EXPECT_TRUE(SQ_FAILED(sq_resume(v, SQTrue, SQTrue))) << c.name;
      EXPECT_EQ(LastError(), c.error) << c.name;
      EXPECT_EQ(handled_errors(), std::vector<std::string>{c.error}) << c.name;
    } else {
      EXPECT_THROW(sq_resume(v, SQTrue, SQTrue), HostError) << c.name;
    }
    ExpectCleanVm(c.name, 2);  // root table and generator stay
    sq_settop(v, 0);
    print_.Clear();
    ASSERT_TRUE(Run("print(g.getstatus())")) << c.name;
    EXPECT_EQ(Output(), "dead") << c.name;
  }
}

// ---- release hooks -------------------------------------------------------------------------

HSQUIRRELVM g_hook_vm = nullptr;
std::vector<std::string> g_hook_log;

// Makes a value the API cannot make, inside a hook run while a native (array.clear) runs.
SQInteger hook_failing_api(SQUserPointer, SQInteger) {
  bool null = sq_newuserdata(g_hook_vm, 0xFFFFFFFFu) == nullptr;
  sq_getlasterror(g_hook_vm);
  const SQChar* err = "";
  sq_getstring(g_hook_vm, -1, &err);
  g_hook_log.push_back(std::string(null ? "NULL " : "made ") + err);
  sq_pop(g_hook_vm, 2);
  return 0;
}

SQInteger hook_throwing(SQUserPointer, SQInteger) {
  g_hook_log.push_back("throws");
  throw HostError{};
}

std::string hook_last_error() {
  sq_getlasterror(g_hook_vm);
  const SQChar* err = "";
  sq_getstring(g_hook_vm, -1, &err);
  std::string r = err;
  sq_pop(g_hook_vm, 1);
  return r;
}

// Script run by a hook could move the frames and registers of the instruction that released the
// object: it is refused.
SQInteger hook_running_script(SQUserPointer, SQInteger) {
  SQInteger top = sq_gettop(g_hook_vm);
  const char* src = "::hook_ran <- true";
  bool compiled = SQ_SUCCEEDED(sq_compilebuffer(g_hook_vm, src, SQInteger(strlen(src)), "hook", SQFalse));
  sq_pushroottable(g_hook_vm);
  bool ran = SQ_SUCCEEDED(sq_call(g_hook_vm, 1, SQFalse, SQFalse));
  g_hook_log.push_back(std::string(compiled ? "" : "not compiled ") + (ran ? "ran" : hook_last_error()));
  sq_settop(g_hook_vm, top);
  return 0;
}

// Neither may the stack of the running VM move under it.
SQInteger hook_pushing(SQUserPointer, SQInteger) {
  SQInteger top = sq_gettop(g_hook_vm);
  for (int i = 0; i < 5000; i++) sq_pushinteger(g_hook_vm, i);
  sq_settop(g_hook_vm, top);
  g_hook_log.push_back(hook_last_error());
  return 0;
}

SQInteger make_hooked_userdata(HSQUIRRELVM vm) {
  sq_newuserdata(vm, 8);
  SQInteger hook = 0;
  sq_getinteger(vm, 2, &hook);
  SQRELEASEHOOK hooks[] = {hook_failing_api, hook_throwing, hook_running_script, hook_pushing};
  sq_setreleasehook(vm, -1, hooks[hook]);
  return 1;
}

TEST_F(NativeExceptionsTest, ReleaseHooksNeverThrowNorMoveTheRunningCode) {
  g_hook_vm = v;
  g_hook_log.clear();
  Register("make", make_hooked_userdata, 2, ".i");
  // The hooked class's instances too.
  sq_pushroottable(v);
  sq_pushstring(v, "Hooked", -1);
  sq_newclass(v, SQFalse);
  sq_setreleasehook(v, -1, hook_failing_api);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  // Freed inside a native (array.clear), then by the interpreter's register stores.
  ASSERT_TRUE(
      Run("local a = [make(0), Hooked(), make(1), make(2)];\n"
          "a.clear();\n"
          "local x = make(3), y = make(0), z = 1;\n"
          "x = null; y = z;\n"
          "print(a.len() + \" \" + (\"hook_ran\" in getroottable()));",
          true))
      << LastError();
  EXPECT_EQ(Output(), "0 false");
  EXPECT_EQ(g_hook_log,
            (std::vector<std::string>{"NULL out of memory", "NULL out of memory", "throws",
                                      "cannot run script inside a release hook",
                                      "cannot grow the stack inside a release hook", "NULL out of memory"}));
  EXPECT_TRUE(handled_errors().empty());
  ExpectCleanVm("after the hooks", 0);
  // Outside any running code a hook may use the stack freely.
  g_hook_log.clear();
  sq_reseterror(v);
  sq_newuserdata(v, 8);
  sq_setreleasehook(v, -1, hook_pushing);
  sq_pop(v, 1);
  EXPECT_EQ(g_hook_log, std::vector<std::string>{""});
}

// ---- stack top -----------------------------------------------------------------------------

// A frame that catches an error, or that a tail call made, may be smaller than its caller: what
// the caller's dead registers held must go then, not when the caller returns.
TEST_F(NativeExceptionsTest, CatchAndTailCallReleaseTheCallersDeadRegisters) {
  ASSERT_TRUE(Run(
      "class Obj {}\n"
      "function after_catch(wr) { try { throw 1; } catch (e) {} print((wr.ref() == null) + \" \"); }\n"
      "function tail_callee(wr) { print(wr.ref() == null); }\n"
      "function tail_caller(wr) { return tail_callee(wr); }\n"
      "foreach (fn in [after_catch, tail_caller]) {\n"
      "  local wr;\n"
      "  { local a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, i = 9, j = 10, k = 11, o = Obj();\n"
      "    wr = o.weakref(); }\n"
      "  fn(wr);\n"
      "}"))
      << LastError();
  EXPECT_EQ(Output(), "true true");
}

}  // namespace
