// Classes, instances, userdata, release hooks, host references and the collector through the API.
#include <vector>

#include "vm_fixture.h"

using sqtest::VmTest;

namespace {

std::vector<SQInteger> g_released;
SQInteger record_release(SQUserPointer p, SQInteger size) {
  g_released.push_back(p ? *static_cast<int*>(p) : -size);
  return 0;
}

int kTagA = 0, kTagB = 0;

}  // namespace

// Root-table class `C` with a field `other`; its instances report to record_release.
class HookedClassTest : public VmTest {
 protected:
  void DefineHookedClass() {
    g_released.clear();
    sq_newclass(v, SQFalse);
    sq_pushstring(v, "other", -1);
    sq_pushnull(v);
    sq_newslot(v, -3, SQFalse);
    sq_setreleasehook(v, -1, record_release);
    sq_pushroottable(v);
    sq_pushstring(v, "C", -1);
    sq_push(v, -3);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 2);
  }
};

TEST_F(VmTest, UserdataReleaseHookRunsWhenTheLastReferenceDrops) {
  g_released.clear();
  int* payload = static_cast<int*>(sq_newuserdata(v, sizeof(int)));
  *payload = 11;
  sq_setreleasehook(v, -1, record_release);
  sq_settypetag(v, -1, &kTagA);
  SQUserPointer p, tag;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getuserdata(v, -1, &p, &tag)));
  EXPECT_EQ(p, payload);
  EXPECT_EQ(tag, &kTagA);
  EXPECT_EQ(sq_getsize(v, -1), SQInteger(sizeof(int)));
  HSQOBJECT h;
  sq_getstackobj(v, -1, &h);
  sq_addref(v, &h);
  EXPECT_EQ(sq_getrefcount(v, &h), 1u);
  sq_pop(v, 1);
  EXPECT_TRUE(g_released.empty());  // the host reference keeps it alive
  sq_pushobject(v, h);
  EXPECT_EQ(sq_gettype(v, -1), OT_USERDATA);
  sq_pop(v, 1);
  EXPECT_TRUE(sq_release(v, &h));
  EXPECT_EQ(h._type, OT_NULL);
  ASSERT_EQ(g_released.size(), 1u);
  EXPECT_EQ(g_released[0], 11);
}

TEST_F(VmTest, ClassesInstancesTypeTagsAndUserdataBlocks) {
  g_released.clear();
  sq_newclass(v, SQFalse);
  sq_settypetag(v, -1, &kTagA);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setclassudsize(v, -1, sizeof(int))));
  sq_pushstring(v, "field", -1);
  sq_pushinteger(v, 3);
  sq_newslot(v, -3, SQFalse);
  sq_setreleasehook(v, -1, record_release);
  // Derived class: inherits tag, size and hook; a handle stays valid for it.
  sq_pushstring(v, "field", -1);
  HSQMEMBERHANDLE handle;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getmemberhandle(v, -2, &handle)));
  sq_push(v, -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_newclass(v, SQTrue)));
  EXPECT_EQ(sq_gettop(v), 2);
  sq_settypetag(v, -1, &kTagB);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_createinstance(v, -1)));  // no constructor runs
  SQUserPointer up = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &up, &kTagA)));  // tag of the base
  ASSERT_NE(up, nullptr);
  *static_cast<int*>(up) = 77;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &up, &kTagB)));
  int other = 0;
  EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &up, &other)));
  SQUserPointer tag;
  sq_gettypetag(v, -1, &tag);
  EXPECT_EQ(tag, &kTagB);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getbyhandle(v, -1, &handle)));
  SQInteger x;
  sq_getinteger(v, -1, &x);
  EXPECT_EQ(x, 3);
  sq_pop(v, 1);
  sq_pushinteger(v, 9);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setbyhandle(v, -2, &handle)));
  sq_pushstring(v, "field", -1);
  sq_get(v, -2);
  sq_getinteger(v, -1, &x);
  EXPECT_EQ(x, 9);
  sq_pop(v, 1);
  // The class is locked now: no new fields, methods still allowed.
  sq_pushstring(v, "late", -1);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_newslot(v, -4, SQFalse)));
  EXPECT_EQ(LastError(), "trying to modify a class that has already been instantiated");
  sq_getclass(v, -1);
  sq_push(v, -3);  // the derived class
  sq_pushnull(v);
  sq_push(v, -4);  // instance above class for sq_instanceof
  sq_pop(v, 4);
  EXPECT_EQ(sq_gettop(v), 3);
  sq_pop(v, 1);  // drop the instance: its hook sees the userdata block
  ASSERT_EQ(g_released.size(), 1u);
  EXPECT_EQ(g_released[0], 77);
}

TEST_F(VmTest, InstanceOfAndAttributes) {
  ASSERT_TRUE(Run("class Base </ tag = 1 /> { </ a = 2 /> m = 1 } class Derived extends Base {}"));
  sq_pushroottable(v);
  sq_pushstring(v, "Derived", -1);
  sq_get(v, -2);
  sq_createinstance(v, -1);
  EXPECT_EQ(sq_instanceof(v), SQTrue);
  sq_pop(v, 1);
  sq_pushstring(v, "m", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getattributes(v, -2)));
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  sq_pop(v, 1);
  sq_pushstring(v, "nope", -1);
  EXPECT_TRUE(SQ_FAILED(sq_getattributes(v, -2)));
  EXPECT_EQ(LastError(), "wrong index");
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getbase(v, -1)));
  EXPECT_EQ(sq_gettype(v, -1), OT_CLASS);
}

TEST_F(HookedClassTest, CyclesAreCollectedAndReleaseHooksRun) {
  DefineHookedClass();
  ASSERT_TRUE(Run("local a = C(), b = C(); a.other = b; b.other = a; a = null; b = null;"));
  EXPECT_TRUE(g_released.empty());  // a two-instance cycle survives reference counting
  sq_resurrectunreachable(v);
  EXPECT_EQ(sq_gettype(v, -1), OT_ARRAY);
  EXPECT_EQ(sq_getsize(v, -1), 2);
  sq_pop(v, 1);  // the resurrected array was the last holder: the cycle is garbage again
  EXPECT_GT(sq_collectgarbage(v), 0);
  EXPECT_EQ(g_released.size(), 2u);
  EXPECT_EQ(sq_collectgarbage(v), 0);
  sq_resurrectunreachable(v);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
}

TEST_F(HookedClassTest, CloseRunsReleaseHooksOfCyclesAndHostHeldObjects) {
  DefineHookedClass();
  ASSERT_TRUE(Run("local a = C(); a.other = a; keep <- C(); keep.other = keep;"));
  sq_newtable(v);
  HSQOBJECT held;
  sq_getstackobj(v, -1, &held);
  sq_addref(v, &held);  // never released by the host
  sq_close(v);
  v = nullptr;
  EXPECT_EQ(g_released.size(), 2u);
}

// Weak references are no collectables: one a host handle still holds at close goes with the machine
// (run under ASan, LeakSanitizer sees one that stays), whether its target is alive then or not.
TEST_F(HookedClassTest, CloseFreesWeakReferencesHostHandlesHold) {
  DefineHookedClass();
  ASSERT_TRUE(Run("kept <- C(); gone <- C()"));
  HSQOBJECT weak[2];
  for (int i = 0; i < 2; ++i) {
    sq_pushroottable(v);
    sq_pushstring(v, i ? "gone" : "kept", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    sq_weakref(v, -1);
    sq_getstackobj(v, -1, &weak[i]);
    sq_addref(v, &weak[i]);
    sq_pop(v, 3);
  }
  ASSERT_TRUE(Run("gone = null"));
  EXPECT_EQ(g_released.size(), 1u);
  sq_pushobject(v, weak[1]);
  sq_getweakrefval(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  sq_pop(v, 2);
  sq_close(v);
  v = nullptr;
  EXPECT_EQ(g_released.size(), 2u);
}

// Host handles still held at close may reach anything: instances, their classes (whose members
// table outlives the class's other links until the class itself goes) and tables between them. Every
// object is freed once, and a release hook that lets go of a host handle during the close touches
// nothing already freed (run under ASan).
HSQUIRRELVM g_closing = nullptr;
HSQOBJECT g_heldByHook;
SQInteger release_held_handle(SQUserPointer p, SQInteger size) {
  record_release(p, size);
  sq_release(g_closing, &g_heldByHook);
  return 0;
}

TEST_F(HookedClassTest, CloseFreesWhatHostHandlesReachOnce) {
  const char* const scripts[] = {
      "class K { x = 1 } return { i = K() }",
      "class K { x = 1 } return K",
      "class K { x = 1 } class L extends K { y = 2 } return [L(), K, L]",
      "local c = C(); c.other = { back = c, k = C }; return c.other",
      "local c = C(); return [C, c, c, { c = c }]",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    if (!v) {
      v = sq_open(64);
      print_.Attach(v);
    }
    DefineHookedClass();
    ASSERT_TRUE(Run(std::string("held <- (function() { ") + script + " })()"));
    ASSERT_TRUE(Run("hook_held <- { t = [held], last = C() }"));
    HSQOBJECT held, hooked;
    for (auto [name, handle] : {std::pair{"held", &held}, std::pair{"hook_held", &hooked}}) {
      sq_pushroottable(v);
      sq_pushstring(v, name, -1);
      ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
      sq_getstackobj(v, -1, handle);
      sq_addref(v, handle);
      sq_addref(v, handle);  // twice: only one of them is ever released
      sq_pop(v, 2);
    }
    // The hook of the instance in `hook_held` releases a handle of `hook_held` during the close.
    g_closing = v;
    g_heldByHook = hooked;
    sq_pushobject(v, hooked);
    sq_pushstring(v, "last", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    sq_setreleasehook(v, -1, release_held_handle);
    sq_pop(v, 2);
    ASSERT_TRUE(Run("held = null; hook_held = null"));
    const size_t instances = std::string(script).find("C()") == std::string::npos ? 1 : 2;
    sq_close(v);
    v = nullptr;
    EXPECT_EQ(g_released.size(), instances);
  }
}

TEST_F(VmTest, TwoVirtualMachinesAreIndependent) {
  HSQUIRRELVM w = sq_open(64);
  print_.Attach(w);
  ASSERT_TRUE(Run("shared <- 1"));
  const char* src = "shared <- 2; print(shared)";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(w, src, SQInteger(strlen(src)), "w", SQFalse)));
  sq_pushroottable(w);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(w, 1, SQFalse, SQFalse)));
  ASSERT_TRUE(Run("print(shared)"));
  EXPECT_EQ(Output(), "21");
  sq_close(w);
  ASSERT_TRUE(Run("print(shared)"));
  EXPECT_EQ(Output(), "211");
}

TEST_F(VmTest, GeneratorsResumeThroughTheApi) {
  ASSERT_TRUE(Run("function gen(n) { for (local i = 0; i < n; i++) yield i * 2; return -1; }"));
  sq_pushroottable(v);
  sq_pushstring(v, "gen", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  sq_pushinteger(v, 2);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
  ASSERT_EQ(sq_gettype(v, -1), OT_GENERATOR);
  std::vector<SQInteger> got;
  for (int k = 0; k < 3; k++) {
    ASSERT_TRUE(SQ_SUCCEEDED(sq_resume(v, SQTrue, SQFalse)));
    SQInteger x;
    sq_getinteger(v, -1, &x);
    got.push_back(x);
    sq_pop(v, 1);
  }
  EXPECT_EQ(got, (std::vector<SQInteger>{0, 2, -1}));
  EXPECT_TRUE(SQ_FAILED(sq_resume(v, SQTrue, SQFalse)));
  EXPECT_EQ(LastError(), "resuming dead generator");
}

namespace {
SQInteger native_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }
}  // namespace

TEST_F(VmTest, ThreadsSuspendAndWakeUp) {
  Register("pause", native_suspend);
  ASSERT_TRUE(Run("function body(a) { local b = pause(a + 1); return b * 10; }"));
  HSQUIRRELVM t = sq_newthread(v, 64);
  EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
  EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
  sq_pushroottable(t);
  sq_pushstring(t, "body", -1);
  sq_get(t, -2);
  sq_pushroottable(t);
  sq_pushinteger(t, 4);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 2, SQTrue, SQFalse)));
  EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
  SQInteger x;
  sq_getinteger(t, -1, &x);
  EXPECT_EQ(x, 5);  // the suspending native's top value
  sq_pop(t, 1);
  sq_pushinteger(t, 3);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQTrue, SQTrue, SQFalse, SQFalse)));
  sq_getinteger(t, -1, &x);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
  EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(t, SQFalse, SQFalse, SQFalse, SQFalse)));
  // The main VM cannot be suspended.
  EXPECT_FALSE(Run("pause(1)"));
  EXPECT_EQ(LastError(), "cannot suspend the main vm");
}
