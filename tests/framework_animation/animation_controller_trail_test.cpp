// AnimationControllerTrail: the point history its world transforms feed, the texture pick of its key
// frames, what its Render draws (the edge cases as one table), and its script class.

#include "framework/actor/animation_api.h"
#include "framework/animation/controllers/animation_controller_trail.h"
#include "framework/animation/controllers/controller_from_script.h"
#include "framework/animation/layers/older_format_parts.h"
#include "older_controller_set.h"
#include "script_eval.h"
#include "support/render/graphics_fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace animation_test {
namespace {

using Torvan::AnimationControllerTrail;

class AnimationControllerTrailTest : public graphics_test::GraphicsModuleTest {
 public:  // the case table's functions use the helpers
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    Torvan::RegisterAnimationAPI(torvan_, kinds_);
    set_ = LoadPartsSet(folder_, kinds_);
  }
  void TearDown() override {
    set_.reset();
    GraphicsModuleTest::TearDown();
  }

  std::shared_ptr<AnimationControllerTrail> Playing() {
    auto trail = std::make_shared<AnimationControllerTrail>(nullptr, set_);
    EXPECT_TRUE(trail->SetMotion(1, 0));
    return trail;
  }
  static void MoveTo(AnimationControllerTrail& trail, float x) {
    const Brel::MATRIX world = Brel::MatrixTranslation(x, 2 * x, 0);
    trail.SetWorldTransform(&world);
  }
  // The history's x values, newest first, and the vertices one Render draws.
  std::string Shown(AnimationControllerTrail& trail) {
    std::string text;
    const auto& points = trail.Ribbon().Points();
    for (std::uint32_t i = 0; i < points.size(); ++i) text += std::to_string(int(points[i].x)) + " ";
    return text + Drawn(trail);
  }
  // The vertices one Render draws ("none" without a draw).
  std::string Drawn(AnimationControllerTrail& trail) {
    const std::size_t before = Count("Draw ");
    trail.Render();
    const auto draws = LinesStartingWith("Draw ");
    return draws.size() == before ? "none" : draws.back();
  }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::shared_ptr<Torvan::AnimationSet2D> set_;
};

TEST_F(AnimationControllerTrailTest, HistoryAndDrawing) {
  struct Case {
    const char* name;
    std::function<std::string(AnimationControllerTrailTest&)> run;
    const char* expected;
  };
  const Case cases[] = {
      {"a repeated position is added once; another one makes a ribbon of two",
       [](AnimationControllerTrailTest& t) {
         auto trail = t.Playing();
         trail->SetLength(8), trail->SetWidth(4);
         MoveTo(*trail, 1);
         MoveTo(*trail, 1);
         std::string seen = t.Shown(*trail) + ", ";
         MoveTo(*trail, 2);
         return seen + t.Shown(*trail);
       },
       "1 none, 2 1 Draw 4 0"},
      {"length 4 keeps and draws the last four of six positions, newest first",
       [](AnimationControllerTrailTest& t) {
         auto trail = t.Playing();
         trail->SetLength(4), trail->SetWidth(4);
         for (int x = 1; x <= 6; ++x) MoveTo(*trail, float(x));
         return t.Shown(*trail);
       },
       "6 5 4 3 Draw 8 0"},
      {"4 to 8 keeps the four newest; 2 draws two while the history keeps the rest",
       [](AnimationControllerTrailTest& t) {
         auto trail = t.Playing();
         trail->SetLength(4), trail->SetWidth(4);
         for (int x = 1; x <= 6; ++x) MoveTo(*trail, float(x));
         trail->SetLength(8);
         MoveTo(*trail, 7);
         std::string seen = t.Shown(*trail) + ", ";
         trail->SetLength(2);
         MoveTo(*trail, 8);
         return seen + t.Shown(*trail);
       },
       "7 6 5 4 3 Draw 10 0, 8 7 6 5 4 3 Draw 4 0"},
      {"a ring first part: SetKeyFrame false, the key frame entered, nothing drawn",
       [](AnimationControllerTrailTest& t) {
         auto trail = t.Playing();
         trail->SetLength(4), trail->SetWidth(4);
         MoveTo(*trail, 1);
         MoveTo(*trail, 2);
         const bool set = trail->SetKeyFrame(1);
         return std::to_string(set) + " key " + std::to_string(trail->keyFrame) + " " + t.Shown(*trail);
       },
       "0 key 1 2 1 none"},
      {"nothing drawn before a width, a length and a sprite part",
       [](AnimationControllerTrailTest& t) {
         auto trail = std::make_shared<AnimationControllerTrail>(nullptr, t.set_);
         MoveTo(*trail, 1);
         MoveTo(*trail, 2);
         std::string seen = t.Shown(*trail) + ", ";
         trail->SetLength(4);
         trail->SetWidth(4);
         MoveTo(*trail, 3);
         MoveTo(*trail, 4);
         seen += t.Shown(*trail) + ", ";
         trail->SetMotion(1, 0);
         seen += t.Shown(*trail) + ", ";
         trail->SetWidth(0);
         return seen + t.Shown(*trail);
       },
       "none, 4 3 none, 4 3 Draw 4 0, 4 3 none"},
      {"a move is drawn by the next Render with no look at the history between them",
       [](AnimationControllerTrailTest& t) {
         auto trail = t.Playing();
         trail->SetLength(8), trail->SetWidth(4);
         MoveTo(*trail, 1);
         MoveTo(*trail, 2);
         std::string seen = t.Drawn(*trail) + ", ";
         MoveTo(*trail, 3);
         seen += t.Drawn(*trail) + ", ";
         return seen + t.Shown(*trail);
       },
       "Draw 4 0, Draw 6 0, 3 2 1 Draw 6 0"},
      {"a length, a width or a world written after a move leave that move as it came",
       [](AnimationControllerTrailTest& t) {
         const std::function<void(AnimationControllerTrail&)> writes[] = {
             [](AnimationControllerTrail& trail) { trail.SetLength(8); },
             [](AnimationControllerTrail& trail) { trail.SetWidth(10); },
             [](AnimationControllerTrail& trail) { trail.GetWorldTransform()->m[3][0] = 9; }};
         std::string seen;
         for (const auto& write : writes) {
           auto trail = t.Playing();
           trail->SetLength(2), trail->SetWidth(4);
           for (int x = 1; x <= 3; ++x) MoveTo(*trail, float(x));
           write(*trail);
           seen += t.Shown(*trail) + " half width " + std::to_string(int(trail->Ribbon().HalfWidth())) + ", ";
         }
         return seen;
       },
       "3 2 Draw 4 0 half width 2, 3 2 Draw 4 0 half width 2, 3 2 Draw 4 0 half width 2, "},
      {"a negative length keeps and draws nothing",
       [](AnimationControllerTrailTest& t) {
         auto trail = t.Playing();
         trail->SetLength(-1), trail->SetWidth(4);
         MoveTo(*trail, 1);
         MoveTo(*trail, 2);
         return t.Shown(*trail);
       },
       "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(*this), c.expected) << c.name;
}

TEST_F(AnimationControllerTrailTest, TheSpritePartGivesTextureAndBlendAndTheRibbonTheColour) {
  auto trail = Playing();
  auto& sprite = *static_cast<Torvan::SpriteLayerData*>(trail->GetKeyFrame()->parts[0]);
  EXPECT_EQ(trail->Ribbon().GetBlend(), sprite.primitive.GetBlend());
  trail->SetLength(4), trail->SetWidth(6);
  MoveTo(*trail, 1);
  MoveTo(*trail, 5);
  EXPECT_FLOAT_EQ(trail->Ribbon().HalfWidth(), 3);
  trail->SetColor(0.5f, 1, 0.25f, 0);
  trail->Render();
  ASSERT_EQ(Count("Draw "), 1u);
  EXPECT_EQ(Bound().psResources[0], (*sprite.primitive.GetTexture())->view);
  // No collision shapes, and the key-frame callback is not called.
  int callbacks = 0;
  trail->keyFrameCallback = [&] { ++callbacks; };
  trail->Update();
  EXPECT_EQ(trail->keyFrame, 1);
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(trail->worldShapes.empty() && trail->boundShapes.empty());
}

// The slot asks for each trail's lines a few draws ahead (lines at fixed places, a short ring whole,
// a long one by the stretches drawn) and then draws it: the draws are Render's, whatever the lengths.
TEST_F(AnimationControllerTrailTest, ASlotDrawsWhatRenderDraws) {
  const auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  std::vector<std::shared_ptr<AnimationControllerTrail>> trails;
  for (int length : {2, 3, 16, 17, 32, 33, 40, 1, 16, 64, 5, 24}) {
    trails.push_back(Playing());
    trails.back()->SetLength(length), trails.back()->SetWidth(4);
    trails.back()->ConnectRenderSlot({slot}, 0);
  }
  for (int x = 1; x <= 50; ++x)
    for (auto& trail : trails) MoveTo(*trail, float(x + int(trails.size())));
  const std::size_t before = Count("Draw ");
  slot->Execute();
  const auto all = LinesStartingWith("Draw ");
  const std::vector<std::string> viaSlot(all.begin() + std::ptrdiff_t(before), all.end());
  std::vector<std::string> rendered;
  for (auto& trail : trails)
    if (std::string drawn = Drawn(*trail); drawn != "none") rendered.push_back(drawn);  // length 1: none
  EXPECT_EQ(viaSlot, rendered);
  ASSERT_EQ(rendered.size(), trails.size() - 1);
  EXPECT_EQ(rendered[0], "Draw 4 0");
  EXPECT_EQ(rendered[6], "Draw 80 0");
}

TEST_F(AnimationControllerTrailTest, TheScriptClassIsA2DControllerWithLengthAndWidth) {
  ASSERT_EQ(RunMain("s <- torvan.AnimationSet2D()\n s.Load(\"parts/set.anm\", null)\n"
                    "t <- torvan.AnimationControllerTrail()\n t.Init(s)\n t.length = 4\n t.width = 3"),
            "");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "t.length + \",\" + t.width"), "4,3");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "t instanceof torvan.AnimationController2D"), "true");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "t.SetMotion(1, 0)"), "true");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "t.SetKeyFrame(1)"), "false");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "t.frame_total + \",\" + t.keyFrame"), "200,1");
  EXPECT_EQ(RunMain("t.SetKeyFrame()"), "error: wrong number of parameters");
  auto* native = Native<AnimationControllerTrail>("t");
  ASSERT_NE(native, nullptr);
  EXPECT_FALSE(native->HasSpritePart());
  sq_pushroottable(vm_);
  sq_pushstring(vm_, "t", -1);
  sq_get(vm_, -2);
  EXPECT_EQ(Torvan::ControllerFromScript(vm_, -1).get(), native);
  sq_pop(vm_, 2);
}

}  // namespace
}  // namespace animation_test
