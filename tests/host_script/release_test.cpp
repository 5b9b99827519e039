// Objects that hold script values and outlive the machine: holders, slots and script objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "host/threads/engine_signals.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callback.h"
#include "host/script/sq_function_holder.h"
#include "script_fixture.h"
#include "sqrat/object.h"

namespace vemra::testing {
namespace {

class ReleaseTest : public ScriptVmTest {};

TEST_F(ReleaseTest, HolderCallsItsClosureWithArgumentsAndReportsFailures) {
  Run("env <- {offset = 10}\n"
      "add <- function(n) { ::sum <- offset + n }\n"
      "fail <- function() { throw \"holder broke\" }\n");
  auto adder = Torvan::SqFunctionHolder::Create(RootObject("env"), RootObject("add"));
  ASSERT_FALSE(adder->IsEmpty());
  EXPECT_EQ(adder->GetVM(), vm_);
  adder->Call([](HSQUIRRELVM vm) {
    sq_pushinteger(vm, 5);
    return SQInteger{1};
  });
  EXPECT_EQ(RootInteger("sum"), 15);

  auto failing = Torvan::SqFunctionHolder::Create(RootTable(), RootObject("fail"));
  EXPECT_THROW(failing->Call(), Torvan::ScriptError);
  EXPECT_EQ(debug_.Take(), "script error [holder broke]\n");

  // The last owner gives the closure back to the machine.
  const HSQOBJECT add = RootObject("add");
  HSQOBJECT counted = add;
  const SQUnsignedInteger held = sq_getrefcount(vm_, &counted);
  adder.reset();
  EXPECT_EQ(sq_getrefcount(vm_, &counted), held - 1);
}

TEST_F(ReleaseTest, CallBoolAnswersTheScriptTruthOfTheResult) {
  const std::pair<const char*, bool> cases[] = {{"null", false},  {"0", false},     {"0.0", false},
                                                {"false", false}, {"1", true},      {"-0.5", true},
                                                {"\"\"", true},   {"\"no\"", true}, {"{}", true}};
  for (const auto& [result, truth] : cases) {
    SCOPED_TRACE(result);
    Run(std::string("env <- {calls = 0}\nanswer <- function() { calls += 1; return ") + result + " }");
    auto holder = Torvan::SqFunctionHolder::Create(RootObject("env"), RootObject("answer"));
    const SQInteger top = sq_gettop(vm_);
    EXPECT_EQ(holder->CallBool(), truth);
    EXPECT_EQ(sq_gettop(vm_), top);
    Run("calls <- env.calls");
    EXPECT_EQ(RootInteger("calls"), 1);  // `this` was the environment
  }
  Run("fail <- function() { throw \"no answer\" }\nnothing <- function() {}");
  EXPECT_FALSE(Torvan::SqFunctionHolder::Create(RootTable(), RootObject("nothing"))->CallBool());
  EXPECT_THROW(Torvan::SqFunctionHolder::Create(RootTable(), RootObject("fail"))->CallBool(),
               Torvan::ScriptError);
  EXPECT_EQ(debug_.Take(), "script error [no answer]\n");
  // What cannot be called fails when called, reported as a script error.
  EXPECT_THROW(Torvan::SqFunctionHolder::Create(RootTable(), RootTable())->CallBool(), Torvan::ScriptError);
  EXPECT_NE(debug_.Take().find("the callback is not a function"), std::string::npos);
}

TEST_F(ReleaseTest, HoldersOfNonFunctionsAreEmpty) {
  Run("a_table <- {}");
  auto holder = Torvan::SqFunctionHolder::Create(RootTable(), RootObject("a_table"));
  EXPECT_TRUE(holder->IsEmpty());
  EXPECT_NO_THROW(holder->Call());
}

TEST_F(ReleaseTest, LiveObjectHookReleasesIntoTheMainMachine) {
  Run("thing <- {}");
  HSQOBJECT handle = RootObject("thing");
  const SQUnsignedInteger before = sq_getrefcount(vm_, &handle);
  sq_addref(vm_, &handle);
  Torvan::ReleaseObjectHook(handle);
  EXPECT_TRUE(sq_isnull(handle));
  HSQOBJECT again = RootObject("thing");
  EXPECT_EQ(sq_getrefcount(vm_, &again), before);
}

// Everything below outlives the machine: shutdown gives the holder's closure back while the machine is
// open, the others forget their values, and nothing touches the machine once it is closed (the
// sanitizer build sees any access).
TEST_F(ReleaseTest, ValuesThatOutliveTheMachineTouchNothingAfterItCloses) {
  Run("local probe = MakeProbe(\"holder\")\n"
      "held_by_holder <- function() { probe }\n"
      "held_by_slot <- function() {}\n"
      "held_by_object <- {}\n");
  auto holder = Torvan::SqFunctionHolder::Create(RootTable(), RootObject("held_by_holder"));
  auto slot = std::make_unique<Torvan::ScriptCallback>();
  Torvan::SetScriptCallback(*slot, vm_, RootTable(), RootObject("held_by_slot"));
  auto object = std::make_unique<Sqrat::Object>(RootObject("held_by_object"), vm_);
  HSQOBJECT handle = RootObject("held_by_object");
  sq_addref(vm_, &handle);
  Run("held_by_holder = null");

  Torvan::ShutdownScriptCallbacks();
  EXPECT_EQ(Notes(), std::vector<std::string>{"released holder"});
  EXPECT_TRUE(holder->IsEmpty());

  sq_close(vm_);
  vm_ = nullptr;

  // What the owners' destructors do.
  holder.reset();
  Torvan::ReleaseSqratObjectHook(*object);
  object.reset();
  slot.reset();
  Torvan::ReleaseObjectHook(handle);
  EXPECT_TRUE(sq_isnull(handle));
}

TEST_F(ReleaseTest, NothingIsHeldOnceTheCallbacksAreShutDown) {
  Run("fn <- function() {}");
  const HSQOBJECT fn = RootObject("fn");
  Torvan::ShutdownScriptCallbacks();
  auto holder = Torvan::SqFunctionHolder::Create(RootTable(), fn);
  EXPECT_TRUE(holder->IsEmpty());
  Run("torvan.SetUpdateFunction(function() { ::called <- true })");
  Torvan::FireUpdateSignal();
  EXPECT_TRUE(sq_isnull(RootObject("called")));
  sq_close(vm_);
  vm_ = nullptr;
}

}  // namespace
}  // namespace vemra::testing
