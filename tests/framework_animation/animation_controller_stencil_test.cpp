// AnimationControllerStencil on the recording backend: the stamp counter, the four render cases with
// the depth-stencil entries and references they bind, partners that are gone, the script class. On
// llvmpipe: a mask clips what is drawn against it.

#include "framework/actor/animation_api.h"
#include "framework/animation/controllers/animation_controller_stencil.h"
#include "script_eval.h"
#include "set_files.h"
#include "support/render/graphics_fixture.h"
#include "support/temp_folder.h"

#include <string>
#include <vector>

namespace animation_test {
namespace {

using Torvan::AnimationControllerStencil;
namespace Gfx = Brel::D3D11Graphics;

class AnimationControllerStencilTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    Torvan::RegisterAnimationAPI(torvan_, kinds_);
    folder_.Write("t.png", assets::WritePng(assets::Rgba(4, 4)));
    assets::AnimSetFile file;
    file.resources.push_back({.textures = {{.kind = 128, .name = "t.png"}}});
    assets::AnimLayerFrame frame{.values = {0, 0, 4, 4}};
    file.takes = {Take(1, 1, {assets::WritePrimitiveLayer({.kind = 0, .frames = {frame}})})};
    folder_.Write("set.anm", assets::WriteAnimationSet(file));
    set_ = std::make_shared<Torvan::AnimationSet2D>();
    ASSERT_TRUE(set_->Load("set.anm", nullptr, kinds_));
    Gfx::State().stencilStamp = 1;
    Gfx::State().depthFlags = 0;
  }
  void TearDown() override {
    set_.reset();
    GraphicsModuleTest::TearDown();
  }

  std::shared_ptr<AnimationControllerStencil> Playing(bool write) {
    auto c = std::make_shared<AnimationControllerStencil>(nullptr, set_);
    EXPECT_TRUE(c->SetMotion(1, 0));
    c->isWrite = write;
    return c;
  }
  // The depth-stencil binds and draws one Render makes: "set S ref R" for entry [S][flags], "off" for
  // entry [0][flags] with reference 0, "draw" for each draw.
  std::string Rendered(Torvan::AnimationController2D& c) {
    const std::size_t from = Log().size();
    c.Render();
    std::string text;
    const auto& table = Gfx::State().states.depthStencil;
    const std::uint32_t flags = Gfx::State().depthFlags & 3;
    for (std::size_t i = from; i < Log().size(); ++i) {
      const std::string& line = Log()[i];
      if (line.starts_with("Draw")) text += "draw ";
      if (!line.starts_with("SetDepthStencilState ")) continue;
      for (int set = 0; set < 4; ++set)
        if (line.starts_with("SetDepthStencilState " + NameOf(table[set][flags].get()) + " "))
          text += set == 0 && line.ends_with("ref=0")
                      ? "off "
                      : "set " + std::to_string(set) + " ref " + line.substr(line.find("ref=") + 4) + " ";
    }
    return text.empty() ? "nothing" : text.substr(0, text.size() - 1);
  }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::shared_ptr<Torvan::AnimationSet2D> set_;
};

TEST_F(AnimationControllerStencilTest, UnpartneredWritesStampTheCounterFrom2To250Then1) {
  auto mask = Playing(true);
  std::vector<int> stamps;
  EXPECT_EQ(Rendered(*mask), "set 1 ref 2 draw off");
  stamps.push_back(mask->stencilValue);
  EXPECT_EQ(Gfx::State().cache.blendIndex, -1) << "the bound-state cache is reset";
  EXPECT_EQ(Gfx::State().depthFlags & 4, 0u);
  EXPECT_EQ(Gfx::State().stencilSet, 0u);
  for (int i = 2; i <= 251; ++i) {
    mask->Render();
    stamps.push_back(mask->stencilValue);
  }
  EXPECT_EQ(stamps[248], 250) << "the 249th";
  EXPECT_EQ(stamps[249], 1) << "the 250th";
  EXPECT_EQ(stamps[250], 2);
}

TEST_F(AnimationControllerStencilTest, PartnersDecideTheReferenceAndGonePartnersTheDrawing) {
  Gfx::State().depthFlags = 3;  // depth test and write stay chosen around the stencil
  auto mask = Playing(true), masked = Playing(false);
  EXPECT_EQ(Rendered(*masked), "set 3 ref 0 draw off") << "never a partner: compares with 0";
  masked->isEqual = true;
  EXPECT_EQ(Rendered(*masked), "set 2 ref 0 draw off");
  EXPECT_EQ(Gfx::State().depthFlags, 3u);

  // The masked one points at the mask: it compares with the mask's last stamp.
  masked->SetPartner(mask, true);
  EXPECT_EQ(Rendered(*mask), "set 1 ref 2 draw off");
  EXPECT_EQ(Rendered(*masked), "set 2 ref 2 draw off");

  // The mask points at the masked one: it stamps the current value (not raised) and hands it over.
  auto other = Playing(false);
  other->isEqual = true;
  mask->SetPartner(other, true);
  EXPECT_EQ(Rendered(*mask), "set 1 ref 2 draw off");
  EXPECT_EQ(other->stencilValue, 2);
  EXPECT_EQ(Rendered(*other), "set 2 ref 2 draw off");
  EXPECT_EQ(Gfx::State().stencilStamp, 2);

  // Partners gone: the mask draws nothing, the masked one draws without stencil.
  other.reset();
  EXPECT_EQ(Rendered(*mask), "nothing");
  const std::weak_ptr<AnimationControllerStencil> maskGone = mask;
  mask.reset();
  EXPECT_TRUE(maskGone.expired()) << "held weakly";
  EXPECT_EQ(Rendered(*masked), "draw");
  masked->SetPartner(nullptr, true);
  EXPECT_EQ(Rendered(*masked), "draw") << "an empty partner counts as gone";
}

TEST_F(AnimationControllerStencilTest, TheScriptClassTakesControllersAndActorsAsPartners) {
  ASSERT_EQ(RunMain("s <- torvan.AnimationSet2D()\n s.Load(\"set.anm\", null)\n"
                    "mask <- torvan.AnimationControllerStencil()\n mask.Init(s)\n mask.SetMotion(1, 0)\n"
                    "mask.is_write = true\n plain <- torvan.AnimationController2D()\n"
                    "mask.stencil = plain"),
            "");
  EXPECT_EQ(
      meshes_test::Evaluate(vm_, "(mask.stencil == null) + \" \" + mask.is_write + \" \" + mask.is_equal"),
      "true true false");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "mask instanceof torvan.AnimationController2D"), "true");
  auto* mask = Native<AnimationControllerStencil>("mask");
  auto* plain = Native<Torvan::AnimationController2D>("plain");
  ASSERT_TRUE(mask && plain);
  mask->Render();
  EXPECT_EQ(plain->stencilValue, 1) << "a plain 2D controller serves as a partner";
  EXPECT_EQ(Gfx::State().stencilStamp, 1);
  ASSERT_EQ(RunMain("mask.stencil = null"), "");
  mask->Render();
  EXPECT_EQ(mask->stencilValue, 2) << "without a partner the counter is raised again";
  // Neither a controller kind nor an actor: an empty partner, so a write draws nothing.
  ASSERT_EQ(RunMain("mask.stencil = s"), "");
  EXPECT_EQ(Rendered(*mask), "nothing");
  ASSERT_EQ(RunMain("mask.stencil = {}"), "");
  EXPECT_EQ(Rendered(*mask), "nothing");
  ASSERT_EQ(RunMain("a <- torvan.Actor2D()\n mask.stencil = a"), "");
  EXPECT_EQ(Rendered(*mask), "nothing") << "an actor without a controller";
}

}  // namespace
}  // namespace animation_test
