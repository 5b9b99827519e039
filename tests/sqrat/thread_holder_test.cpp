// Script values kept by native code from inside a script thread must outlive that thread: the thread's
// VM is freed with it, so holders keep a VM that lives as long as the machine.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/script_vm.h"

namespace {

using vemra::testing::ScriptVm;

struct Holder {
  Sqrat::Object callback;
};

// What the natives below were given, released by each test while its machine is open.
std::optional<Sqrat::Object> kept;
std::optional<Sqrat::Function> keptFunction;

void Keep(Sqrat::Object value) { kept = value; }

// A raw native that holds its argument without any binding made in the machine beforehand.
SQInteger KeepRaw(HSQUIRRELVM vm) {
  kept = Sqrat::Object(vm, 2);
  HSQOBJECT closure;
  sq_getstackobj(vm, 2, &closure);
  HSQOBJECT env;
  sq_getstackobj(vm, 1, &env);
  keptFunction = Sqrat::Function(vm, env, closure);
  return 0;
}

// Runs `body` (script text of a function body) in a new thread, then drops the thread and collects it.
std::string RunInDeadThread(ScriptVm& vm, const std::string& body) {
  return vm.Run("local t = newthread(function() {" + body +
                "});"
                "t.call(); t = null; collectgarbage();");
}

int CallKept(const Sqrat::Object& function) {
  return Sqrat::Function(function.GetVM(), function.GetObject(), function.GetObject()).Evaluate<int>();
}

class ThreadHolderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kept.reset();
    keptFunction.reset();
  }

  ScriptVm vm;
};

TEST_F(ThreadHolderTest, PropertyAndArgumentSetInAThreadOutliveIt) {
  Sqrat::RootTable root(vm.get());
  Sqrat::Class<Holder> holder(vm.get(), "Holder");
  holder.Var("callback", &Holder::callback);
  root.Bind("Holder", holder);
  root.Func("Keep", &Keep);
  ASSERT_EQ(vm.Run("h <- Holder();"), "");

  ASSERT_EQ(RunInDeadThread(vm, "h.callback = function() { return 7; }; Keep(function() { return 8; });"),
            "");

  EXPECT_EQ(vm.Eval<int>("h.callback()"), 7) << vm.LastError();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetVM(), vm.get());
  EXPECT_EQ(CallKept(*kept), 8);
  Holder* native = vm.Eval<Holder*>("h");
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->callback.GetVM(), vm.get());
  EXPECT_EQ(CallKept(native->callback), 7);

  // Releasing both: the instance's object goes with the instance.
  kept.reset();
  EXPECT_EQ(vm.Run("h = null; collectgarbage();"), "");
  EXPECT_EQ(sq_gettop(vm.get()), 0);
}

TEST_F(ThreadHolderTest, FirstMetInADyingThreadTheMachineStillHasAHome) {
  sq_pushroottable(vm.get());
  sq_pushstring(vm.get(), "KeepRaw", -1);
  sq_newclosure(vm.get(), &KeepRaw, 0);
  sq_newslot(vm.get(), -3, SQFalse);
  sq_poptop(vm.get());

  ASSERT_EQ(RunInDeadThread(vm, "KeepRaw(function() { return 9; });"), "");

  ASSERT_TRUE(kept && keptFunction);
  EXPECT_EQ(CallKept(*kept), 9);
  EXPECT_EQ(keptFunction->Evaluate<int>(), 9);
  // Met outside any script call, the main VM becomes the home of what is held from then on.
  EXPECT_EQ(Sqrat::RootTable(vm.get()).GetVM(), vm.get());
  EXPECT_EQ(CallKept(*kept), 9);
  kept.reset();
  keptFunction.reset();
  EXPECT_EQ(sq_gettop(vm.get()), 0);
}

// A new machine may get a closed one's registry address: its record must be gone with it.
TEST_F(ThreadHolderTest, AClosedMachineLeavesNoHomeBehind) {
  ScriptVm other;
  Sqrat::Table table(other.get());
  EXPECT_EQ(table.GetVM(), other.get());
  table.Release();
  const void* state = Sqrat::StateKey(other.get());
  ASSERT_NE(Sqrat::detail::HomeRegistry::Get().Find(state), nullptr);
  other.Close();
  EXPECT_EQ(Sqrat::detail::HomeRegistry::Get().Find(state), nullptr);
}

}  // namespace
