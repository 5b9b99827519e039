#pragma once

// What the actor tests share: a controller that records what actors hand it, and a main machine with
// the script callbacks installed, from which tests take closures and environments.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/animation_api.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"
#include "support/script_runner.h"

#include <gtest/gtest.h>
#include <sqrat.h>

#include <memory>
#include <string>

namespace actor_test {

class RecordingController : public Torvan::AnimationControllerBase {
 public:
  void UpdateCollisionShapes() override {}
  void UpdateCollisionTransforms() override { ++collisionUpdates; }
  void SetCollisionTransform(const Brel::VECTOR3* position, const Brel::MATRIX* matrix) override {
    collisionPosition = *position;
    collisionMatrix = *matrix;
  }
  std::int32_t GetTakeVariable(std::int32_t) override { return 0; }
  std::uint32_t GetFrameFlag(std::int32_t) override { return 0; }
  std::int32_t GetFrameVariable(std::int32_t) override { return 0; }
  std::int32_t GetFramePointX(std::int32_t) override { return pointX; }
  std::int32_t GetFramePointY(std::int32_t) override { return pointY; }
  void GetFramePoint(std::int32_t, float* x, float* y) override {
    *x = float(pointX);
    *y = float(pointY);
  }
  void Update() override { ++updates; }
  void Render() override { ++renders; }
  bool SetTake(std::int32_t index) override { return index == 3; }
  std::int32_t GetFrame() override { return 7; }

  int updates = 0, renders = 0, collisionUpdates = 0;
  std::int32_t pointX = 0, pointY = 0;
  Brel::VECTOR3 collisionPosition{-1, -1, -1};
  Brel::MATRIX collisionMatrix;
};

// `expression`.tostring() evaluated in the root table of `vm`; "(none)" when that gives no string.
inline std::string ScriptText(HSQUIRRELVM vm, const std::string& expression) {
  const SQInteger top = sq_gettop(vm);
  vemra::testing::RunScript(vm, "return (" + expression + ").tostring()", {.keepResult = true});
  const SQChar* text = nullptr;
  std::string value = SQ_SUCCEEDED(sq_getstring(vm, -1, &text)) ? text : "(none)";
  sq_settop(vm, top);
  return value;
}

// A main machine with the script callbacks live for the length of a test.
class ScriptActorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vm_ = Torvan::ScriptHost::CreateVM();
    torvan_ = Sqrat::Table(vm_);
    Sqrat::RootTable(vm_).Bind("torvan", torvan_);
    Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
  }
  void TearDown() override {
    Torvan::ShutdownScriptCallbacks();
    held_ = Sqrat::Object();
    torvan_ = Sqrat::Table();
    sq_close(vm_);
  }
  // Runs `code` in the root table; "" or the error.
  std::string Run(const std::string& code) {
    return vemra::testing::RunScript(vm_, code, {.reportErrors = true}).error;
  }
  // The root-table member `name` (held by the wrapper).
  Sqrat::Object Root(const char* name) { return Sqrat::RootTable(vm_).GetSlot(name); }
  HSQOBJECT Handle(const char* name) {
    held_ = Root(name);
    return held_.GetObject();
  }
  std::string Text(const std::string& expression) { return ScriptText(vm_, expression); }

  HSQUIRRELVM vm_ = nullptr;
  Sqrat::Table torvan_;
  Sqrat::Object held_;
};

// The machine above with the animation API (Actor2D among it) and the value classes registered.
class ActorScriptTest : public ScriptActorTest {
 protected:
  void SetUp() override {
    ScriptActorTest::SetUp();
    Torvan::RegisterValueClasses(torvan_);
    Torvan::RegisterAnimationAPI(torvan_, kinds_);
  }
  // The actor of the root-table instance `name`, shared with the instance.
  std::shared_ptr<Torvan::Actor2D> Native(const char* name) {
    const Sqrat::Object instance = Root(name);
    instance.Push();
    std::shared_ptr<Torvan::Actor2D> actor = Sqrat::ClassType<Torvan::Actor2D>::Owner(vm_, -1);
    sq_poptop(vm_);
    return actor;
  }

  Torvan::AnimationKinds kinds_;
};

}  // namespace actor_test
