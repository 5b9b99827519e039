// AnimationController3D: motions built into both players, time and take advance, the script class.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/controllers/animation_controller_3d.h"
#include "framework/animation/sets/animation_2d_script.h"
#include "host/memory/stack_allocator.h"
#include "support/render/mesh_player_fixtures.h"
#include "support/render/graphics_fixture.h"
#include "script_eval.h"
#include "set_files.h"

namespace meshes_test {
namespace {

using Torvan::AnimationController3D;
using Torvan::AnimationSet3D;

// Take "one": root -> "a" (x moves 0 to 100 over the clip). Take "two": root -> "b" (x = 2) -> "c".
FileImage TakeOne() {
  TakeNodeSpec a{.name = "a", .animated = true, .clips = {MovingClip({0, 100}, {0, 100})}};
  return TakeImage({{"move", 0, 100}}, TakeNodeSpec{.name = "root", .children = {a}});
}
FileImage TakeTwo() {
  TakeNodeSpec c{.name = "c"};
  TakeNodeSpec b{.name = "b", .animated = true, .clips = {MovingClip({0}, {2})}, .children = {c}};
  return TakeImage({{"still", 0, 100}}, TakeNodeSpec{.name = "root", .children = {b}});
}

class AnimationController3DTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    ASSERT_TRUE(Brel::StackAllocator::Initialize(1 << 20));
    Torvan::RegisterAnimationSet3DClass(torvan_);
    Torvan::RegisterAnimationController3DClass(torvan_);
    VertexBlockRecord block;
    block.skin = SkinOfBones(3, 2);
    block.skin->bones = {"a", "b"};
    folder_.Write("m.msh", MeshWithChildren({{.name = "body", .block = block}}).Bytes());
    folder_.Write("one.tak", TakeOne().Bytes());
    folder_.Write("two.tak", TakeTwo().Bytes());
    set_ = std::make_shared<AnimationSet3D>();
    ASSERT_TRUE(set_->Load(1, "m.msh", "one.tak"));
    ASSERT_TRUE(set_->Load(2, "m.msh", "two.tak"));
    ASSERT_TRUE(set_->Load(3, "m.msh", nullptr));
  }
  void TearDown() override {
    set_.reset();
    Brel::StackAllocator::Finalize();
    GraphicsModuleTest::TearDown();
  }
  std::string Eval(const std::string& expression) { return Evaluate(vm_, expression); }
  static float X(const Brel::TakePlayerNode* node) { return node ? node->world.m[3][0] : -1.0f; }

  TempWorkingFolder folder_;
  std::shared_ptr<AnimationSet3D> set_;
};

TEST_F(AnimationController3DTest, MotionsBuildBothPlayersAndASecondMotionPlaysItsOwnTake) {
  AnimationController3D controller;
  EXPECT_FALSE(controller.SetMotion(1, 0)) << "no set";
  EXPECT_TRUE(controller.SetTake(0)) << "before any motion";
  controller.SetAnimationSet(set_);
  EXPECT_FALSE(controller.SetMotion(9, 0));
  EXPECT_EQ(controller.MeshPlayer().NodeCount(), 0u) << "an unknown motion changes nothing";

  ASSERT_TRUE(controller.SetMotion(1, 0));
  EXPECT_EQ(controller.motion, 1);
  ASSERT_NE(controller.TakePlayer().FindNode("a"), nullptr);
  EXPECT_NE(dynamic_cast<Brel::SkinMeshNode*>(controller.MeshPlayer().Drawables().at(0)), nullptr);

  ASSERT_TRUE(controller.SetMotion(2, 0));
  EXPECT_EQ(controller.TakePlayer().FindNode("a"), nullptr);
  EXPECT_FLOAT_EQ(X(controller.TakePlayer().FindNode("b")), 2.0f);
  auto* skinned = dynamic_cast<Brel::SkinMeshNode*>(controller.MeshPlayer().Drawables().at(0));
  ASSERT_NE(skinned, nullptr);
  EXPECT_EQ(skinned->pose[1], &controller.TakePlayer().FindNode("b")->world) << "bones follow the new take";

  ASSERT_TRUE(controller.SetMotion(3, 0));
  EXPECT_EQ(dynamic_cast<Brel::SkinMeshNode*>(controller.MeshPlayer().Drawables().at(0)), nullptr)
      << "a motion without a take draws its mesh plain";
  EXPECT_EQ(controller.TakePlayer().FindNode("b"), nullptr);

  set_->Clear();
  EXPECT_TRUE(controller.SetTake(0)) << "after the set dropped the entry";
  controller.Update();
  set_->Load(1, "m.msh", "one.tak");
  EXPECT_TRUE(controller.SetMotion(1, 0));
}

TEST_F(AnimationController3DTest, UpdateAdvancesTheTakeBySpeedTimesSixteenHundredths) {
  AnimationController3D controller;
  controller.SetAnimationSet(set_);
  ASSERT_TRUE(controller.SetMotion(1, 0));
  const Brel::TakePlayerNode* a = controller.TakePlayer().FindNode("a");
  const float start = X(a);

  controller.SetSpeed(6);
  for (int i = 0; i < 20; ++i) controller.Update();
  EXPECT_EQ(controller.GetFrame(), 1) << "frame counts 120 units";
  EXPECT_EQ(X(a), start) << "6 x 16 / 100 truncates to 0";

  controller.SetSpeed(-50);
  controller.Update();
  EXPECT_EQ(X(a), start) << "a negative speed does not run the take";

  controller.SetSpeed(100);
  controller.Update();
  EXPECT_GT(X(a), start);

  const Brel::MATRIX moved = Brel::MatrixTranslation(0, 40, 0);
  controller.SetWorldTransform(&moved);
  controller.Update();
  EXPECT_FLOAT_EQ(a->world.m[3][1], 40.0f) << "the take's base";
  EXPECT_FLOAT_EQ(controller.MeshPlayer().Nodes()[0]->world.m[3][1], 40.0f) << "the mesh player's root";
}

TEST_F(AnimationController3DTest, RenderDrawsTheMeshThroughItsSlot) {
  ASSERT_EQ(RunMain("slot <- torvan.graphics.CreateCommandSlot(\"model\")\n"
                    "s <- torvan.AnimationSet3D()\n s.Load(1, \"m.msh\", \"one.tak\")\n"
                    "c <- torvan.AnimationController3D()\n c.SetAnimationSet(s)\n c.SetMotion(1, 0)\n"
                    "c.ConnectRenderSlot(slot, 0)"),
            "");
  set_->Clear();  // the script's set is its own
  set_->Load(1, "m.msh", "one.tak");
  ASSERT_EQ(RunMain("slot.Execute()"), "");
  EXPECT_EQ(Count("DrawIndexed"), 1u);
  ASSERT_EQ(RunMain("c.DisconnectRenderSlot()\n slot.Execute()"), "");
  EXPECT_EQ(Count("DrawIndexed"), 1u);
}

TEST_F(AnimationController3DTest, ScriptPropertiesAndMethods) {
  ASSERT_EQ(RunMain("s <- torvan.AnimationSet3D()\n s.Load(1, \"m.msh\", \"one.tak\")\n"
                    "c <- torvan.AnimationController3D()"),
            "");
  EXPECT_EQ(Eval("c.SetMotion(1, 0)"), "false") << "no set yet";
  EXPECT_EQ(Eval("c.SetTake(5)"), "true");
  ASSERT_EQ(RunMain("c.SetAnimationSet(s)"), "");
  EXPECT_EQ(Eval("c.SetMotion(1, 0)"), "true");
  EXPECT_EQ(Eval("c.SetKeyFrame(7)"), "true");
  EXPECT_EQ(Eval("c.speed"), "100");
  ASSERT_EQ(RunMain("c.frame = 12\n c.speed = 200\n for (local i = 0; i < 50; ++i) c.Update()"), "");
  EXPECT_EQ(Eval("c.frame"), "112");
  // The counter is a float: frames beyond what it carries exactly read back saturated, never wrapped.
  for (const char* frame : {"2147483647", "-2147483648"}) {
    ASSERT_EQ(RunMain(std::string("c.frame = ") + frame), "");
    EXPECT_EQ(Eval("c.frame"), frame);
  }
  ASSERT_EQ(RunMain("c.frame = 2147483000\n c.speed = 2147483647\n c.Update()\n c.speed = 200"), "");
  EXPECT_EQ(Eval("c.frame"), "2147483647");
  ASSERT_EQ(RunMain("c.red = 0.5"), "");
  EXPECT_EQ(Eval("c.red"), "0.5");
  EXPECT_EQ(Eval("c.green"), "1");
  ASSERT_EQ(RunMain("c.motion = 4\n c.keyTake = 2"), "");
  EXPECT_EQ(Eval("c.motion + c.keyTake"), "6");

  ASSERT_EQ(RunMain("m <- torvan.Matrix()\n m.SetTranslation(9, 9, 9)\n c.GetMeshNodeMatrix(\"nope\", m)\n"
                    "v <- torvan.Vector3()\n m.GetTranslation(v)"),
            "");
  EXPECT_EQ(Eval("v.x"), "9") << "an unknown node leaves the matrix";
  ASSERT_EQ(RunMain("w <- torvan.Matrix()\n w.SetTranslation(0, 3, 0)\n c.SetWorldTransform(w)\n c.Update()\n"
                    "c.GetMeshNodeMatrix(\"body\", m)\n m.GetTranslation(v)"),
            "");
  EXPECT_EQ(Eval("v.y"), "3");
  ASSERT_EQ(RunMain("c.GetTakeNodeMatrix(\"a\", m)\n m.GetTranslation(v)"), "");
  EXPECT_EQ(Eval("v.y"), "3");
  ASSERT_EQ(RunMain("c.SortVertexNodeByName()\n c.SortVertexNodeByMatrix(m)\n"
                    "c.SortVertexNodeByMatrixAndName(m)\n c.SetMaterialByName(\"m.mat\", null)"),
            "");
  EXPECT_EQ(RunMain("c.SetMotion(1)"), "error: wrong number of parameters");
}

TEST_F(AnimationController3DTest, SubsetsNamedForA2DControllerDrawWithItsTextureWhileItIsHeld) {
  Torvan::AnimationKinds kinds;
  animation_test::RegisterProbeLayer(kinds);
  Torvan::RegisterAnimationSet2DClasses(torvan_, kinds);
  Torvan::RegisterAnimationController2DClass(torvan_);
  folder_.Write("tex.png", vemra::assets::WritePng(vemra::assets::Rgba(2, 2)));
  vemra::assets::AnimSetFile file;
  file.resources.push_back({.textures = {{.kind = 128, .name = "tex.png"}}});
  file.takes = {animation_test::Take(1, 1, {animation_test::ProbeRecord(0, 0, 0)})};
  folder_.Write("flat.anm", vemra::assets::WriteAnimationSet(file));
  ASSERT_EQ(RunMain("slot <- torvan.graphics.CreateCommandSlot(\"model\")\n"
                    "s <- torvan.AnimationSet3D()\n s.Load(1, \"m.msh\", null)\n"
                    "c <- torvan.AnimationController3D()\n c.SetAnimationSet(s)\n c.SetMotion(1, 0)\n"
                    "c.ConnectRenderSlot(slot, 0)\n"
                    "flat <- torvan.AnimationSet2D()\n flat.Load(\"flat.anm\", null)\n"
                    "c2 <- torvan.AnimationController2D()\n c2.Init(flat)\n c2.SetMotion(1, 0)"),
            "");
  auto* flat = Native<Torvan::AnimationController2D>("c2");
  ASSERT_NE(flat, nullptr);
  const std::weak_ptr<Torvan::AnimationControllerBase> held = flat->weak_from_this();
  const auto texture = flat->GetTaskTexture(0);
  ASSERT_NE(texture, nullptr);
  // The texture slot 0 holds when each subset is drawn.
  auto drawnWith = [&] {
    std::string bound = "none", seen;
    for (const std::string& line : Log()) {
      if (line.starts_with("SetPSShaderResource 0 ")) bound = line.substr(22);
      if (line.starts_with("DrawIndexed")) seen += bound + ";";
    }
    return seen;
  };
  const std::string ours = NameOf(texture->view.get()) + ";";

  ASSERT_EQ(RunMain("c.SetMaterialByName(\"m.mat\", c2)\n c2 = null\n flat = null\n slot.Execute()"), "");
  EXPECT_EQ(drawnWith(), ours);
  EXPECT_FALSE(held.expired()) << "the 3D controller holds the 2D one";
  ASSERT_EQ(RunMain("c.SetMaterialByName(\"m.mat\", null)"), "");
  EXPECT_TRUE(held.expired());

  ASSERT_EQ(RunMain("c2 = torvan.AnimationController2D()\n c.SetMaterialByName(\"m.mat\", c2)\n c2 = null"),
            "");
  EXPECT_EQ(RunMain("c.SetMaterialByName(\"m.mat\", s)"),
            "error: wrong type (AnimationController2D expected)");
  EXPECT_EQ(RunMain("c.SetMaterialByName(\"m.mat\", {})"),
            "error: wrong type (AnimationController2D expected)");
  AnimationController3D* model = Native<AnimationController3D>("c");
  ASSERT_NE(model, nullptr);
  const auto& materials = model->MeshPlayer().Drawables().at(0)->materials;
  ASSERT_FALSE(materials.empty());
  const auto* lent = dynamic_cast<const Torvan::AnimationController2D*>(materials[0]);
  ASSERT_NE(lent, nullptr) << "the failed calls changed nothing";
  const std::weak_ptr<const Torvan::AnimationControllerBase> second = lent->weak_from_this();
  ASSERT_EQ(RunMain("c.SetMotion(1, 0)"), "");
  EXPECT_TRUE(second.expired()) << "a rebuilt mesh player uses the mesh's own materials";
}

}  // namespace
}  // namespace meshes_test
