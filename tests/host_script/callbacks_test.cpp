// Callback slots, the update and terminate functions, and script errors inside them.
#include <gtest/gtest.h>

#include "host/threads/engine_signals.h"
#include "host/script/script_callback.h"
#include "script_fixture.h"

namespace vemra::testing {
namespace {

using Torvan::FireUpdateSignal;

class ScriptCallbackTest : public ScriptVmTest {
 protected:
  SQUnsignedInteger RefCount(HSQOBJECT object) { return sq_getrefcount(vm_, &object); }
};

TEST_F(ScriptCallbackTest, StoresOnlyScriptClosuresAndHoldsOneReference) {
  Run("script_fn <- function() {}; native_fn <- getroottable; a_table <- {}; a_number <- 3");
  const HSQOBJECT env = RootObject("a_table");
  Torvan::ScriptCallback slot;
  for (const char* other : {"native_fn", "a_table", "a_number", "nothing_here"}) {
    Torvan::SetScriptCallback(slot, vm_, env, RootObject(other));
    EXPECT_TRUE(slot.IsEmpty()) << other;
  }
  const HSQOBJECT closure = RootObject("script_fn");
  const SQUnsignedInteger before = RefCount(closure);
  Torvan::SetScriptCallback(slot, vm_, env, closure);
  ASSERT_FALSE(slot.IsEmpty());
  EXPECT_EQ(RefCount(closure), before + 1);
  // Setting again releases what the slot held first.
  Torvan::SetScriptCallback(slot, vm_, env, closure);
  EXPECT_EQ(RefCount(closure), before + 1);
  Torvan::SetScriptCallback(slot, vm_, env, RootObject("native_fn"));
  EXPECT_TRUE(slot.IsEmpty());
  EXPECT_EQ(RefCount(closure), before);
  Torvan::SetScriptCallback(slot, vm_, env, closure);
  Torvan::ReleaseScriptCallback(slot);
  Torvan::ReleaseScriptCallback(slot);
  EXPECT_TRUE(slot.IsEmpty());
  EXPECT_EQ(RefCount(closure), before);
}

TEST_F(ScriptCallbackTest, CallsWithTheEnvironmentAsThis) {
  Run("env <- {name = \"the env\"}\n"
      "plain <- function() { ::seen <- this.name }\n"
      "with_flag <- function(flag) { ::flag_seen <- flag; return 5 }\n");
  Torvan::ScriptCallback plain, withFlag;
  Torvan::SetScriptCallback(plain, vm_, RootObject("env"), RootObject("plain"));
  Torvan::SetScriptCallback(withFlag, vm_, RootObject("env"), RootObject("with_flag"));
  const SQInteger top = sq_gettop(vm_);
  Torvan::CallScriptCallback(plain);
  Torvan::CallScriptCallback(withFlag, true);
  EXPECT_EQ(sq_gettop(vm_), top);
  EXPECT_EQ(RootString("seen"), "the env");
  EXPECT_TRUE(RootBool("flag_seen"));
  Torvan::CallScriptCallback(withFlag, false);
  EXPECT_FALSE(RootBool("flag_seen"));
  Torvan::ScriptCallback empty;
  EXPECT_NO_THROW(Torvan::CallScriptCallback(empty));
}

TEST_F(ScriptCallbackTest, AFailingCallIsReportedThenThrown) {
  Run("failing <- function() { throw \"callback broke\" }");
  Torvan::ScriptCallback slot;
  Torvan::SetScriptCallback(slot, vm_, RootObject("failing"), RootObject("failing"));
  const SQInteger top = sq_gettop(vm_);
  try {
    Torvan::CallScriptCallback(slot);
    ADD_FAILURE() << "no ScriptError";
  } catch (const Torvan::ScriptError& error) {
    EXPECT_STREQ(error.what(), "callback broke");
  }
  EXPECT_EQ(sq_gettop(vm_), top);
  EXPECT_EQ(debug_.Take(), "script error [callback broke]\n");
}

class UpdateFunctionTest : public ScriptVmTest {
 protected:
  void SetUp() override {
    ScriptVmTest::SetUp();
    Run("frames <- 0");
  }
};

TEST_F(UpdateFunctionTest, RunsAtEachFiringWithTheTorvanTableAsThis) {
  Run("returned <- torvan.SetUpdateFunction(function() { ::frames++; ::this_is_torvan <- (this == ::torvan) "
      "})\n"
      "returned_function <- (typeof returned == \"function\")");
  EXPECT_TRUE(RootBool("returned_function"));
  for (int i = 0; i < 3; ++i) FireUpdateSignal();
  EXPECT_EQ(RootInteger("frames"), 3);
  EXPECT_TRUE(RootBool("this_is_torvan"));

  Run("returned <- torvan.SetUpdateFunction(null)");
  EXPECT_TRUE(sq_isnull(RootObject("returned")));
  FireUpdateSignal();
  EXPECT_EQ(RootInteger("frames"), 3);

  // Anything but a script closure empties the slot.
  Run("torvan.SetUpdateFunction(function() { ::frames++ }); torvan.SetUpdateFunction(getroottable)");
  FireUpdateSignal();
  EXPECT_EQ(RootInteger("frames"), 3);
  EXPECT_EQ(debug_.Take(), "");
}

TEST_F(UpdateFunctionTest, RunsBetweenTheOtherGroupsAndBeforeOneShotSlots) {
  std::vector<std::string> order;
  Run("torvan.SetUpdateFunction(function() { Note(\"script\") })");
  auto first = Brel::ConnectGrouped(Torvan::UpdateSignal, 1, [&] { order.push_back("group 1"); });
  auto third = Brel::ConnectGrouped(Torvan::UpdateSignal, 3, [&] { order.push_back("group 3"); });
  Brel::ConnectOneShot(Torvan::UpdateSignal, [&] { order.push_back("one-shot"); });
  Notes().clear();
  FireUpdateSignal();
  first.disconnect();
  third.disconnect();
  ASSERT_EQ(Notes(), std::vector<std::string>{"script"});
  EXPECT_EQ(order, (std::vector<std::string>{"group 1", "group 3", "one-shot"}));
}

TEST_F(UpdateFunctionTest, AFailingUpdateFunctionIsReportedAndTheFrameGoesOn) {
  struct Case {
    const char* function;
    const char* report;
  };
  const Case cases[] = {
      {"function() { ::frames++; throw \"update broke\" }", "script error [update broke]\n"},
      {"function(extra) { ::frames++ }", "script error [wrong number of parameters]\n"},
  };
  for (const Case& c : cases) {
    Run("frames <- 0; torvan.SetUpdateFunction(" + std::string(c.function) + ")");
    int later = 0;
    auto after = Brel::ConnectGrouped(Torvan::UpdateSignal, 3, [&] { ++later; });
    FireUpdateSignal();
    FireUpdateSignal();
    after.disconnect();
    EXPECT_EQ(later, 2) << c.function;
    EXPECT_EQ(debug_.Take(), std::string(c.report) + c.report) << c.function;
  }
  EXPECT_EQ(RootInteger("frames"), 0) << "a function with a parameter is never called";
}

TEST_F(UpdateFunctionTest, ScriptUpdateFiresTheSignal) {
  Run("torvan.SetUpdateFunction(function() { ::frames++ })\n"
      "torvan.Update(); torvan.Update(\"ignored\", 3)\n");
  EXPECT_EQ(RootInteger("frames"), 2);
}

TEST_F(UpdateFunctionTest, AnUpdateThatFiresTheSignalItselfIsStoppedAtTheNestingLimit) {
  Run("torvan.SetUpdateFunction(function() { ::frames++; torvan.Update() })");
  FireUpdateSignal();
  EXPECT_GT(RootInteger("frames"), 1);
  EXPECT_EQ(debug_.Take(), "script error [Native stack overflow]\n");
  // The machine is usable afterwards.
  Run("torvan.SetUpdateFunction(function() { ::frames = -1 })");
  FireUpdateSignal();
  EXPECT_EQ(RootInteger("frames"), -1);
}

TEST_F(UpdateFunctionTest, TerminateFunctionRunsOnceAtShutdownAfterTheUpdateFunctionIsReleased) {
  Run("local probe = MakeProbe(\"update\")\n"
      "torvan.SetUpdateFunction(function() { probe; Note(\"update\") })\n"
      "torvan.SetTerminateFunction(function() { Note(\"terminate\") })\n");
  FireUpdateSignal();
  CloseMachine();
  EXPECT_EQ(Notes(), (std::vector<std::string>{"update", "released update", "terminate"}));
}

TEST_F(UpdateFunctionTest, AFailingTerminateFunctionDoesNotStopShutdown) {
  Run("torvan.SetTerminateFunction(function() { Note(\"terminate\"); throw \"late\" })");
  CloseMachine();
  EXPECT_EQ(Notes(), std::vector<std::string>{"terminate"});
  EXPECT_EQ(debug_.Take(), "script error [late]\n");
}

}  // namespace
}  // namespace vemra::testing
