// AnimationControllerDynamic: the attachment its dynamic tasks read, its reload on take changes and not
// on SetKeyFrame, the answers of SetKeyFrame, the vertex-colour bytes, and the one script class under
// two names.

#include "framework/actor/animation_api.h"
#include "framework/animation/controllers/animation_controller_dynamic.h"
#include "framework/animation/layers/primitive_layer_kinds.h"
#include "older_controller_set.h"
#include "script_eval.h"
#include "set_files.h"
#include "support/render/graphics_fixture.h"

#include <cmath>
#include <limits>
#include <string>

namespace animation_test {
namespace {

using Torvan::AnimationControllerDynamic;

class AnimationControllerDynamicTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    Torvan::RegisterAnimationAPI(torvan_, kinds_);
    parts_ = LoadPartsSet(folder_, kinds_);
    // Version 17: take 3 has a ring layer of two frames, frame 0 keeping its source record.
    folder_.Write("ring.png", assets::WritePng(assets::Rgba(16, 16)));
    assets::AnimLayerFrame frame{.values = {0, 0, 16, 16, 4, 8, 6}};
    assets::AnimSetFile file;
    file.resources.push_back({.textures = {{.kind = 128, .name = "ring.png"}}});
    file.takes = {
        Take(3, 2, {assets::WritePrimitiveLayer({.kind = 1, .flags = 1, .frames = {frame, frame}})})};
    folder_.Write("ring.anm", assets::WriteAnimationSet(file));
    rings_ = std::make_shared<Torvan::AnimationSet2D>();
    ASSERT_TRUE(rings_->Load("ring.anm", nullptr, kinds_));
  }
  void TearDown() override {
    parts_.reset();
    rings_.reset();
    GraphicsModuleTest::TearDown();
  }
  std::string Eval(const std::string& expression) { return meshes_test::Evaluate(vm_, expression); }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::shared_ptr<Torvan::AnimationSet2D> parts_, rings_;
};

TEST_F(AnimationControllerDynamicTest, VertexColoursAreBytesAndTheRadiiHaveTwoNames) {
  ASSERT_EQ(RunMain("d <- torvan.AnimationControllerDynamic()"), "");
  EXPECT_EQ(Eval("[d.vertex_red0, d.vertex_green0, d.vertex_blue0, d.vertex_alpha0, d.vertex_red1, "
                 "d.vertex_green1, d.vertex_blue1, d.vertex_alpha1].reduce(@(a, b) a + \" \" + b)"),
            "1 1 1 1 1 1 1 1");
  ASSERT_EQ(RunMain("d.vertex_alpha1 = 0.5"), "");
  EXPECT_EQ(Eval("d.vertex_alpha1"), "0.498039");
  ASSERT_EQ(RunMain("d.vertex_alpha1 = 1.5\n d.vertex_green0 = 0"), "");
  EXPECT_EQ(Eval("d.vertex_alpha1 + \" \" + d.vertex_blue1 + \" \" + d.vertex_green0"), "0.494118 1 0");
  auto* native = Native<AnimationControllerDynamic>("d");
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->Attachment().color0, 0xFFFF00FFu) << "red in the low byte";
  EXPECT_EQ(native->Attachment().color1, 0x7EFFFFFFu);
  ASSERT_EQ(RunMain("d.radius0 = 12.5\n d.center_y = -3"), "");
  EXPECT_EQ(Eval("d.center_x + \" \" + d.radius1"), "12.5 -3");
  ASSERT_EQ(RunMain("d.center_x = 7\n d.left = 1\n d.top = 2\n d.width = 3\n d.height = 4\n d.length = 9"),
            "");
  EXPECT_EQ(Eval("d.radius0 + \" \" + d.left + \" \" + d.top + \" \" + d.width + \" \" + d.height + \" \" + "
                 "d.length"),
            "7 1 2 3 4 9");
  EXPECT_EQ(native->Attachment().extras[2], 9);
}

TEST_F(AnimationControllerDynamicTest, VertexColourWritesOfAnyFloatStoreADefinedByte) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::pair<float, int> cases[] = {{0.5f, 127},  {1.5f, 126},   {-0.5f, 129},  {std::nanf(""), 0},
                                         {kInf, 0xFF}, {-kInf, 0x00}, {1e20f, 0xFF}, {-1e20f, 0x00}};
  for (const auto& [value, byte] : cases) EXPECT_EQ(int(Torvan::VertexColorByte(value)), byte) << value;
}

TEST_F(AnimationControllerDynamicTest, TakeChangesReloadTheAttachmentAndSetKeyFrameKeepsIt) {
  AnimationControllerDynamic dynamic(nullptr, parts_);
  Torvan::DynamicLayerAttachment& a = dynamic.Attachment();
  ASSERT_TRUE(dynamic.SetMotion(1, 0));
  EXPECT_EQ(std::vector<float>({a.u, a.v, a.w, a.h}), std::vector<float>({1, 2, 6, 3}))
      << "the sprite's record";
  a.u = 40;
  EXPECT_TRUE(dynamic.SetKeyFrame(1)) << "a ring part";
  EXPECT_EQ(a.u, 40);
  EXPECT_EQ(a.extras[0], 0) << "no reload";
  dynamic.Update();  // past the take's end: on to the cylinder take
  EXPECT_EQ(dynamic.keyTake, 1);
  EXPECT_EQ(std::vector<float>({a.u, a.v, a.w, a.h, a.extras[0], a.extras[1], a.extras[2]}),
            std::vector<float>({2, 1, 4, 2, 3, 6, 10}));
  a.w = 50;
  EXPECT_TRUE(dynamic.SetTake(0));
  EXPECT_EQ(a.w, 6) << "SetTake reloads";
  EXPECT_EQ(a.extras[0], 3) << "a sprite's record has no radii";
}

TEST_F(AnimationControllerDynamicTest, CurrentFormatSetsHaveNoPartsButDynamicTasksFollowTheAttachment) {
  AnimationControllerDynamic dynamic(nullptr, rings_);
  Torvan::DynamicLayerAttachment& a = dynamic.Attachment();
  EXPECT_TRUE(dynamic.SetMotion(3, 0)) << "a take change answers true whatever its key frame holds";
  EXPECT_EQ(dynamic.GetTake(), rings_->FindTake(3));
  EXPECT_EQ(a.extras[1], 8) << "the layer's record seeded the attachment";
  EXPECT_FALSE(dynamic.SetKeyFrame(1));
  EXPECT_EQ(dynamic.keyFrame, 1);
  EXPECT_EQ(dynamic.Time(), 100u);
  EXPECT_EQ(dynamic.KeyTime(), 100u);

  ASSERT_EQ(dynamic.Tasks().size(), 1u);
  auto* task = dynamic_cast<Torvan::RingLayer::DynamicLayerTask*>(dynamic.Tasks()[0]);
  ASSERT_NE(task, nullptr) << "a dynamic task";
  a.extras[1] = 20;
  a.color1 = 0x80FF0000u;
  dynamic.Update();
  // Own hands out the vertices as the last update left them.
  const auto vertices = [&] { return task->Own().Vertices(); };
  ASSERT_GE(vertices().size(), 2u);
  EXPECT_NEAR(std::hypot(vertices()[1].x, vertices()[1].y), 20, 1e-3) << "the outer radius";
  EXPECT_EQ(vertices()[1].color, 0x80FF0000u);
  EXPECT_EQ(vertices()[0].color, 0xFFFFFFFFu);

  // Updates with one of geometry and colours changed, or neither, each show the attachment.
  a.color0 = 0x11223344u;
  dynamic.Update();
  EXPECT_EQ(vertices()[0].color, 0x11223344u) << "colours alone";
  EXPECT_EQ(vertices()[1].color, 0x80FF0000u);
  EXPECT_NEAR(std::hypot(vertices()[1].x, vertices()[1].y), 20, 1e-3);
  a.extras[1] = 12;
  dynamic.Update();
  EXPECT_NEAR(std::hypot(vertices()[1].x, vertices()[1].y), 12, 1e-3) << "geometry alone";
  EXPECT_EQ(vertices()[0].color, 0x11223344u);
  dynamic.Update();
  EXPECT_NEAR(std::hypot(vertices()[1].x, vertices()[1].y), 12, 1e-3) << "neither";
  EXPECT_EQ(vertices()[1].color, 0x80FF0000u);
  a.extras[1] = 30;
  a.color1 = 0x01020304u;
  dynamic.Update();
  a.extras[1] = 99;  // after the update: shown from the next one
  a.color1 = 0x05060708u;
  EXPECT_NEAR(std::hypot(vertices()[1].x, vertices()[1].y), 30, 1e-3) << "what the update saw";
  EXPECT_EQ(vertices()[1].color, 0x01020304u);
  EXPECT_TRUE(dynamic.SetTake(0)) << "new tasks, shaped and painted afresh";
  auto* fresh = dynamic_cast<Torvan::RingLayer::DynamicLayerTask*>(dynamic.Tasks()[0]);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Own().Vertices()[0].color, 0x11223344u);
}

TEST_F(AnimationControllerDynamicTest, TrimAndDynamicAreOneClass) {
  ASSERT_EQ(RunMain("t <- torvan.AnimationControllerTrim()\n d <- torvan.AnimationControllerDynamic()"), "");
  EXPECT_EQ(Eval("(t instanceof torvan.AnimationControllerDynamic) + \" \" + "
                 "(d instanceof torvan.AnimationControllerTrim) + \" \" + "
                 "(torvan.AnimationControllerTrim == torvan.AnimationControllerDynamic) + \" \" + "
                 "(d instanceof torvan.AnimationController2D)"),
            "true true true true");
  ASSERT_EQ(RunMain("s <- torvan.AnimationSet2D()\n s.Load(\"parts/set.anm\", null)\n d.Init(s)"), "");
  EXPECT_EQ(Eval("d.SetMotion(1, 0) + \" \" + d.left + \" \" + d.frame_total"), "true 1 200");
  EXPECT_EQ(RunMain("d.SetTake()"), "error: wrong number of parameters");
}

}  // namespace
}  // namespace animation_test
