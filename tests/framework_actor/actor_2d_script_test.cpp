// The script class Actor2D: properties, statics, derived classes and the type check, the class members,
// and the native view effects take of an actor.

#include "framework/actor/actors/actor_2d.h"
#include "framework/animation/sets/take_data.h"

#include "actor_test_support.h"

#include <cmath>

namespace actor_test {
namespace {

using Torvan::Actor2D;

// A controller whose take and key-frame values are their index plus a base.
class NumberedController : public RecordingController {
 public:
  std::int32_t GetTakeVariable(std::int32_t index) override { return 100 + index; }
  std::uint32_t GetFrameFlag(std::int32_t index) override { return 200u + std::uint32_t(index); }
  std::int32_t GetFrameVariable(std::int32_t index) override { return 300 + index; }
};

using ActorClassTest = ActorScriptTest;

TEST_F(ActorClassTest, PropertiesReadAndWriteTheActorAndABareActorHasNoController) {
  ASSERT_EQ(Run("a <- torvan.Actor2D()"), "");
  const std::shared_ptr<Actor2D> a = Native("a");
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->anime);
  const std::pair<const char*, const char*> written[] = {{"x", "1.5"},
                                                         {"y", "-2"},
                                                         {"z", "3"},
                                                         {"vx", "0.25"},
                                                         {"vy", "4"},
                                                         {"left", "5"},
                                                         {"bottom", "6"},
                                                         {"direction", "-1"},
                                                         {"ox", "7"},
                                                         {"sy", "8"},
                                                         {"rz", "0.5"},
                                                         {"id", "42"},
                                                         {"group", "3"},
                                                         {"hitTop", "1"},
                                                         {"callbackMask", "65535"},
                                                         {"isVisible", "false"},
                                                         {"isActive", "false"}};
  for (const auto& [name, value] : written) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Run(std::string("a.") + name + " = " + value), "");
    EXPECT_EQ(Text(std::string("a.") + name), value);
  }
  EXPECT_FLOAT_EQ(a->vx, 0.25f);
  EXPECT_FLOAT_EQ(a->z, 3);
  EXPECT_EQ(a->id, 42);
  EXPECT_FALSE(a->visible);
  EXPECT_FALSE(a->IsActive());
  // An integer written to a float property is stored as a float.
  ASSERT_EQ(Run("a.x = 2"), "");
  EXPECT_EQ(Text("typeof a.x"), "float");

  // Without a controller: 0 (colour 1), and writes change nothing.
  ASSERT_EQ(Run("a.frame = 9; a.alpha = 0.5; a.animationSpeed = 3"), "");
  EXPECT_EQ(Text("a.frame + \",\" + a.alpha + \",\" + a.red + \",\" + a.motion + \",\" + a.animationSpeed"),
            "0,1,1,0,0");
  EXPECT_EQ(Text("a.SetTake(3) + \",\" + (a.GetKeyFrameData(0) == null)"), "false,true");

  // With one, the controller properties are the controller's.
  auto controller = std::make_shared<RecordingController>();
  a->anime = controller;
  ASSERT_EQ(Run("a.alpha = 0.5; a.green = 0.25"), "");
  EXPECT_FLOAT_EQ(controller->color[3], 0.5f);
  EXPECT_FLOAT_EQ(controller->color[1], 0.25f);
  EXPECT_EQ(Text("a.frame + \",\" + a.SetTake(3)"), "7,true");

  EXPECT_EQ(Text("(torvan.Actor2D.anime == null) + \",\" + (a.anime == null) + \",\" + typeof a"),
            "true,true,Actor2D");
  EXPECT_EQ(Run("a.Update(1)"), "wrong number of parameters");
  EXPECT_EQ(Run("torvan.Actor2D.Update()"), "this function isn't static");
  EXPECT_EQ(Run("a.point0_x = 1"), "the index 'point0_x' does not exist");
}

TEST_F(ActorClassTest, StaticVariablesAreOneValueForEveryActorAndTheTable) {
  ASSERT_EQ(Run("torvan.Actor2D.DefineStaticVariable(\"n\", 0)\n"
                "a <- torvan.Actor2D(); b <- torvan.Actor2D()\n"
                "a.n = 5"),
            "");
  EXPECT_EQ(Text("b.n + \",\" + torvan.actor2d_static_variable.n + \",\" + torvan.Actor2D._staticTable.n"),
            "5,5,5");
  ASSERT_EQ(Run("torvan.actor2d_static_variable.n = \"x\""), "");
  EXPECT_EQ(Text("a.n"), "x");
  EXPECT_EQ(Run("torvan.Actor2D.DefineStaticVariable(1, 0)"), "wrong type (string expected)");
}

TEST_F(ActorClassTest, BoundTakeAndFrameValuesReadTheControllerAndKeyFrames) {
  ASSERT_EQ(Run("A <- torvan.Actor2D\n"
                "D <- A.DerivedClass()\n"
                "a <- A(); d <- D()\n"
                "A.BindTakeVariable(\"take1\", 1); A.BindTakeVariable(\"take2\", 2)\n"
                "A.BindFrameFlag(\"flag1\", 1); A.BindFrameFlag(\"flag2\", 2)\n"
                "A.BindFrameVariable(\"var23\", 23); A.BindFrameVariable(\"var24\", 24)\n"
                "A.BindFrameVariable(\"var0\", -1)"),
            "");
  EXPECT_EQ(Text("a.take1 + \",\" + a.flag1 + \",\" + a.var23"), "0,0,0");  // no controller
  Native("a")->anime = std::make_shared<NumberedController>();
  Native("d")->anime = std::make_shared<NumberedController>();
  EXPECT_EQ(Text("a.take1 + \",\" + a.flag1 + \",\" + a.var23"), "101,201,323");
  // Bound after the class was derived: its instances see it.
  EXPECT_EQ(Text("d.take1 + \",\" + d.var23"), "101,323");
  for (const char* missing : {"a.take2", "a.flag2", "a.var24", "d.var24", "a.var0"})
    EXPECT_NE(Run(std::string("return ") + missing), "") << missing;
  EXPECT_EQ(Run("a.take1 = 3"), "the index 'take1' does not exist");

  // The key-frame class has the same names.
  Torvan::Animation2DKeyFrameData frame;
  frame.variables[23] = -4;
  frame.flags[1] = 7;
  Sqrat::RootTable(vm_).SetValue("frame", &frame);
  EXPECT_EQ(Text("frame.var23 + \",\" + frame.flag1"), "-4,7");
  EXPECT_NE(Run("return frame.var24"), "");
}

TEST_F(ActorClassTest, DerivedAndScriptClassesAreActorsAndForeignInstancesAreRefused) {
  ASSERT_EQ(Run("D <- torvan.Actor2D.DerivedClass()\n"
                "class S extends torvan.Actor2D { function Twice() { return x * 2 } }\n"
                "d <- D(); s <- S(); a <- torvan.Actor2D()\n"
                "d.x = 10; s.x = 20\n"
                "a.SetParent(d, 1, 2)"),
            "");
  EXPECT_EQ(Text("a.x + \",\" + a.y"), "11,2");
  ASSERT_EQ(Run("a.SetParent(s, 0, 0)"), "");
  EXPECT_EQ(Text("a.x + \",\" + s.Twice() + \",\" + typeof d + \",\" + typeof s"), "20,40,Actor2D,Actor2D");
  EXPECT_EQ(Native("a")->GetParent(), Native("s").get());
  ASSERT_EQ(Run("a.SetParent(torvan.Vector3(), 0, 0)"), "");  // not an actor: detaches
  EXPECT_EQ(Native("a")->GetParent(), nullptr);

  // Members are copies; property tables are shared, so properties of either class reach both.
  EXPECT_EQ(Text("d.SetTaskAddSpeed(1, 0) >= 0"), "true");
  ASSERT_EQ(Run("d.Update(); D.DefineStaticVariable(\"shared\", 8)"), "");
  EXPECT_EQ(Text("d.vx + \",\" + a.shared + \",\" + (D.anime == null)"), "1,8,true");
  // A clone shares the actor.
  ASSERT_EQ(Run("e <- clone d; e.x = 99"), "");
  EXPECT_EQ(Text("d.x"), "99");

  EXPECT_EQ(Run("a.Update.call(torvan.Vector3())").rfind("wrong type", 0), 0u);
  EXPECT_EQ(Run("a.SetTaskAddSpeed.call({}, 1, 0)"), "this function isn't static");
}

TEST_F(ActorClassTest, GetPointWritesXAndYOnlyAndAnActorIsAPositionForNatives) {
  ASSERT_EQ(Run("a <- torvan.Actor2D(); a.x = 3; a.y = 4\n"
                "v <- torvan.Vector3(); v.z = 7\n"
                "a.GetPoint(0, v)"),
            "");
  EXPECT_EQ(Text("v.x + \",\" + v.y + \",\" + v.z"), "3,4,7");
  // Natives that take a position take an actor: its native object is the actor, starting from its
  // position base, and holds the controller by shared reference.
  ASSERT_EQ(Run("b <- torvan.Actor2D(); b.x = 9; b.GetPoint(0, a)"), "");
  EXPECT_EQ(Text("a.x + \",\" + a.y"), "9,0");
  ASSERT_EQ(Run("a.z = 5"), "");
  Brel::VECTOR3* position = nullptr;
  Root("a").Push();
  EXPECT_EQ(Sqrat::ClassType<Brel::VECTOR3>::Native(vm_, -1, position), Sqrat::InstanceLookup::kFound);
  sq_poptop(vm_);
  const std::shared_ptr<Actor2D> a = Native("a");
  EXPECT_EQ(position, static_cast<Brel::VECTOR3*>(a.get()));
  EXPECT_FLOAT_EQ(position->z, 5);
}

TEST_F(ActorClassTest, ABareActorsColourTaskIsRefusedWithoutTakingAnId) {
  ASSERT_EQ(Run("a <- torvan.Actor2D()\n"
                "first <- a.SetTaskAddSpeed(0, 0)\n"
                "colour <- a.SetTaskAddColor(-0.1, 0, 0, 0)\n"
                "next <- a.SetTaskAutoRotation()"),
            "");
  EXPECT_EQ(Text("colour + \",\" + (next - first)"), "-1,1");
}

TEST_F(ActorClassTest, TheActorOutlivesItsInstanceWhileNativesHoldIt) {
  ASSERT_EQ(Run("a <- torvan.Actor2D(); a.x = 6"), "");
  const std::shared_ptr<Actor2D> a = Native("a");
  EXPECT_FALSE(sq_isnull(a->ScriptObject()));
  ASSERT_EQ(Run("a = null"), "");
  EXPECT_FLOAT_EQ(a->x, 6);
  EXPECT_TRUE(sq_isnull(a->ScriptObject()));  // its instance is gone
  EXPECT_EQ(a.use_count(), 1);
}

}  // namespace
}  // namespace actor_test
