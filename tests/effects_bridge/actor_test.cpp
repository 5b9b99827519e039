// EffectActor: effect.CreateActor, the matrix the group follows (no parent, a controller's position, its
// whole transform), the weak parent, the render slot, the group's end and script-made actors.

#include <gtest/gtest.h>

#include <cmath>

#include "bridge_fixture.h"
#include "effects/bridge/effect_actor.h"
#include "effects/kinds/play/eft_base.h"
#include "framework/animation/controllers/animation_controller_2d.h"

namespace bridge_test {
namespace {

class EffectActors : public EffectBridge {
 protected:
  void SetUp() override {
    EffectBridge::SetUp();
    Torvan::RegisterAnimationController2DClass(torvan_);
  }

  // Id 1 draws every frame and never ends; id 2 ends only by a fade of two frames; id 3 makes no task.
  void StartActors() {
    StartWithStopAndNoTask(2);
    ASSERT_EQ(
        RunMain(
            "a <- torvan.graphics.CreateCommandSlot(\"a\"); b <- torvan.graphics.CreateCommandSlot(\"b\");"
            "torvan.effect.LoadEffect(\"a.eft\", 1); torvan.effect.LoadEffect(\"fade.eft\", 2);"
            "torvan.effect.LoadEffect(\"none.eft\", 3);"
            "p <- torvan.Vector3(); p.x = 10; p.y = 20; p.z = 30"),
        "");
  }
  // `actor` <- CreateActor(id, p, 1).
  void Make(const std::string& actor, int id = 1) {
    ASSERT_EQ(RunMain(actor + " <- torvan.effect.CreateActor(" + std::to_string(id) + ", p, 1)"), "");
  }
  Torvan::OvActor& Actor(const char* name) {
    Torvan::OvActor* actor = Native<Torvan::OvActor>(name);
    EXPECT_NE(actor, nullptr) << name;
    return *actor;
  }
  // `c` <- a controller whose world transform turns by 90 degrees about z and sits at (100, 40, 7).
  Torvan::AnimationController2D& TurnedController() {
    EXPECT_EQ(RunMain("c <- torvan.AnimationController2D()"), "");
    Torvan::AnimationController2D* controller = Native<Torvan::AnimationController2D>("c");
    Brel::MATRIX world = Brel::MatrixRotationZ(3.14159265f / 2);
    world.m[3][0] = 100, world.m[3][1] = 40, world.m[3][2] = 7;
    controller->SetWorldTransform(&world);
    return *controller;
  }
  static Ov::Vec3 Where(const Torvan::OvActor& actor) { return actor.actorMatrix.translation(); }
};

void ExpectVec(const Ov::Vec3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST_F(EffectActors, CreateActorPlacesTheGroupOnTheActorsMatrixWithZZero) {
  StartActors();
  Make("e");
  EXPECT_EQ(Evaluate("e.x + \",\" + e.y + \",\" + e.z + \" \" + (e instanceof torvan.effect.EffectActor)"),
            "10,20,0 true");
  Torvan::OvActor& actor = Actor("e");
  ExpectVec(Where(actor), 10, 20, 0);
  EXPECT_FLOAT_EQ(actor.actorMatrix.m[0][0], 1.0f);
  ASSERT_EQ(api_->Effect().groups.size(), 1u);
  const Ov::cEftGroup* group = api_->Effect().groups[0];
  EXPECT_EQ(actor.groupId, group->id);
  EXPECT_EQ(group->attachment.parentMatrix, &actor.actorMatrix);
  EXPECT_FALSE(group->attachment.hasOffset);
  // Not drawn until a slot is connected.
  Frame();
  Draw("a");
  EXPECT_TRUE(DrawnTask::Drawn().empty());
  // No definition under the id, or one that makes no task: null, and no group is left behind.
  EXPECT_EQ(Evaluate("torvan.effect.CreateActor(9, p, 1) == null"), "true");
  EXPECT_EQ(Evaluate("torvan.effect.CreateActor(3, p, 1) == null"), "true");
  EXPECT_EQ(api_->Effect().groups.size(), 1u);
  EXPECT_EQ(api_->ActorLinks().LiveCount(), 1u);
  // An actor passes as a position.
  EXPECT_EQ(RunMain("torvan.effect.Create(1, e, e, a, 0, 1)"), "");
  ASSERT_EQ(api_->Effect().groups.size(), 2u);
  ExpectVec(api_->Effect().groups[1]->attachment.offset, 10, 20, 0);
}

TEST_F(EffectActors, AParentPlacesTheEffectByPositionOrByTheWholeTransform) {
  StartActors();
  Make("e");
  TurnedController();
  Torvan::OvActor& actor = Actor("e");
  ASSERT_EQ(RunMain("e.SetParent(c, 5, -3, false)"), "");
  Frame();
  ExpectVec(Where(actor), 105, 37, 0);
  EXPECT_FLOAT_EQ(actor.actorMatrix.m[0][0], 1.0f);  // no turn
  // The position reports the parent's world translation; writing it moves nothing.
  EXPECT_EQ(Evaluate("e.x + \",\" + e.y + \",\" + e.z"), "100,40,7");
  ASSERT_EQ(RunMain("e.x = 500"), "");
  Frame();
  ExpectVec(Where(actor), 105, 37, 0);

  // With rotation: (5, -3, 0) turned by 90 degrees is (3, 5, 0), then moved to the controller.
  ASSERT_EQ(RunMain("e.SetParent(c, 5, -3, true)"), "");
  Frame();
  ExpectVec(Where(actor), 103, 45, 7);
  EXPECT_NEAR(actor.actorMatrix.m[0][1], 1.0f, 1e-5f);
  EXPECT_EQ(actor.parentMode, Torvan::OvActor::kFollowTransform);

  // Anything but a controller or an actor clears the parent; the actor goes back to its position.
  ASSERT_EQ(RunMain("e.SetParent(p, 0, 0, false)"), "");
  EXPECT_TRUE(actor.parentController.expired());
  EXPECT_EQ(actor.parentMode, Torvan::OvActor::kFollowPosition);
}

TEST_F(EffectActors, ADestroyedParentLeavesTheEffectWhereItWas) {
  StartActors();
  Make("e");
  Torvan::AnimationController2D& controller = TurnedController();
  ASSERT_EQ(RunMain("e.SetParent(c, 5, -3, true)"), "");
  Frame();
  Brel::MATRIX moved = Brel::MatrixTranslation(-50, -60, 0);
  controller.SetWorldTransform(&moved);
  ASSERT_EQ(RunMain("c = null"), "");  // the only hold on the controller
  Frame();
  Torvan::OvActor& actor = Actor("e");
  EXPECT_TRUE(actor.parentController.expired());
  ExpectVec(Where(actor), 103, 45, 7);
  EXPECT_EQ(Evaluate("e.x + \",\" + e.y"), "100,40");
}

TEST_F(EffectActors, WritingThePositionMovesAnActorWithoutParentAtTheNextFrame) {
  StartActors();
  Make("e");
  ASSERT_EQ(RunMain("e.x = 50; e.y = -5; e.z = 2"), "");
  Torvan::OvActor& actor = Actor("e");
  ExpectVec(Where(actor), 10, 20, 0);
  Frame();
  ExpectVec(Where(actor), 50, -5, 2);
}

TEST_F(EffectActors, ASecondRenderSlotReplacesTheFirst) {
  StartActors();
  Make("e");
  ASSERT_EQ(RunMain("e.ConnectRenderSlot(a, 0); e.ConnectRenderSlot(b, 3)"), "");
  Frame();
  Draw("a");
  EXPECT_TRUE(DrawnTask::Drawn().empty());
  Draw("b");
  EXPECT_EQ(DrawnTask::Drawn(), std::vector<int>{Actor("e").groupId});
}

TEST_F(EffectActors, TheGroupsEndDetachesTheActorAndItsFunctionsThenDoNothing) {
  StartActors();
  Make("kept");
  Make("faded", 2);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_GT(Actor("faded").groupId, 0);  // it keeps until faded out
  // Scripts read the group's id and cannot write it.
  EXPECT_EQ(Evaluate("kept.groupId"), std::to_string(Actor("kept").groupId));
  EXPECT_NE(Actor("kept").groupId, Actor("faded").groupId);
  EXPECT_NE(RunMain("kept.groupId = 7"), "");
  ASSERT_EQ(RunMain("kept.ConnectRenderSlot(a, 0); kept.Release(); faded.FadeOut()"), "");
  for (int i = 0; i < 20 && !api_->Effect().groups.empty(); ++i) Frame();
  EXPECT_EQ(Actor("kept").groupId, 0);
  EXPECT_EQ(Actor("faded").groupId, 0);
  EXPECT_EQ(Evaluate("faded.groupId"), "0");
  EXPECT_TRUE(api_->Effect().groups.empty());
  EXPECT_EQ(api_->ActorLinks().LiveCount(), 0u);
  // A released actor keeps its position and answers every call without effect.
  ASSERT_EQ(RunMain("kept.Release(); kept.FadeOut(); kept.ConnectRenderSlot(b, 0); kept.x = 3"), "");
  Frame();
  Draw("a");
  Draw("b");
  EXPECT_TRUE(DrawnTask::Drawn().empty());
  EXPECT_EQ(Evaluate("kept.x + \",\" + kept.y"), "3,20");
}

TEST_F(EffectActors, TheActorLivesWhileItsGroupDoesAndTheScriptMayDropIt) {
  StartActors();
  Make("e");
  ASSERT_EQ(RunMain("e.ConnectRenderSlot(a, 0); e = null"), "");
  Frame();
  Draw("a");
  EXPECT_EQ(DrawnTask::Drawn().size(), 1u);
  ASSERT_EQ(RunMain("torvan.effect.Clear()"), "");
  Frame();
  EXPECT_EQ(api_->ActorLinks().LiveCount(), 0u);
}

TEST_F(EffectActors, AScriptMadeActorHoldsNoGroupAndDoesNothing) {
  StartActors();
  ASSERT_EQ(RunMain("s <- torvan.effect.EffectActor(); c <- torvan.AnimationController2D(); s.x = 4;"
                    "s.Release(); s.FadeOut(); s.ConnectRenderSlot(a, 0); s.SetParent(c, 1, 2, true)"),
            "");
  EXPECT_EQ(Actor("s").groupId, 0);
  EXPECT_EQ(Evaluate("s.x"), "4");
  EXPECT_TRUE(api_->Effect().groups.empty());
  const std::string wrong = RunMain("s.SetParent(c, 1, 2)");
  EXPECT_NE(wrong.find("wrong number of parameters"), std::string::npos) << wrong;
  const std::string notBool = RunMain("s.SetParent(c, 1, 2, 1)");
  EXPECT_NE(notBool.find("withRotation"), std::string::npos) << notBool;
}

}  // namespace
}  // namespace bridge_test
