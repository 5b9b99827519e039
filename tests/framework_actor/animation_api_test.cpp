// RegisterAnimationAPI: every class of the animation and actor script API reaches `torvan`, in the fixed
// order. Tables keep no order, so `torvan` here is a table whose delegate logs each new slot.

#include "actor_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace actor_test {
namespace {

class AnimationApiTest : public ScriptActorTest {
 protected:
  Torvan::AnimationKinds kinds_;  // outlives the machine, as the program's does
};

TEST_F(AnimationApiTest, RegistersEveryClassInItsPlace) {
  ASSERT_EQ(
      Run("registered <- [];"
          "logged <- {}.setdelegate({ function _newslot(k, v) { ::registered.append(k); rawset(k, v); } });"),
      "");
  Sqrat::Table logged(Root("logged"));
  Torvan::RegisterValueClasses(logged);
  ASSERT_EQ(Run("registered.clear();"), "");
  Torvan::RegisterAnimationAPI(logged, kinds_);

  const std::vector<std::string> places = {
      "AnimationSet2D",
      "Animation2DProperty",
      "Animation2DKeyFrameData",   // 1
      "AnimationControllerTrail",  // 2
      "AnimationControllerTrim",
      "AnimationControllerDynamic",  // 3
      "AnimationControllerStencil",
      "AnimationController2D",
      "AnimationSet3D",  // 4 to 6
      "AnimationController3D",
      "Actor2D",
      "Actor2DGroup",  // 7 to 9
      "Actor2DManager",
      "Actor2DProcGroup",
      "Afterimage",  // 10 to 12
      "Aura",
      "Sensor",
      "World2D",  // 13 to 15
      "Camera2D",
      "Camera3D",  // 16, 17
  };
  std::vector<std::string> classes;
  for (SQInteger i = 0;; ++i) {
    const std::string name = Text("registered.len() > " + std::to_string(i) + " ? registered[" +
                                  std::to_string(i) + "] : \"(end)\"");
    if (name == "(end)") break;
    if (Text("typeof logged[\"" + name + "\"]") == "class") classes.push_back(name);
  }
  EXPECT_EQ(classes, places);
}

}  // namespace
}  // namespace actor_test
