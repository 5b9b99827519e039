// AnimationSet2D.Create: takes built from an Animation2DProperty in sheet mode and folder mode, run
// through the script class, with the pictures in a loose folder (no package set: the disk is asked
// and listed) and in a package built at test time (its folder table is asked and listed).

#include "framework/animation/layers/layer_kind_entries.h"
#include "framework/animation/layers/primitive_layer_kinds.h"
#include "framework/animation/sets/animation_2d_script.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "host/package/package_set.h"
#include "image_files.h"
#include "script_eval.h"
#include "support/host/file_fixtures.h"
#include "support/render/graphics_fixture.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

namespace animation_test {
namespace {

namespace assets = vemra::assets;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Torvan::Actor2DTakeData;
using Torvan::AnimationSet2D;

enum class Storage { kLooseFolder, kPackage };

// What a key frame shows: the source rectangle in texels, the texture's width, when it ends.
struct Shown {
  float u = 0, v = 0, width = 0, height = 0;
  std::uint16_t textureWidth = 0;
  std::uint32_t endTime = 0;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "(" << s.u << ", " << s.v << ", " << s.width << ", " << s.height << " of " << s.textureWidth
             << " until " << s.endTime << ")";
}

const Torvan::RectangleLayer& LayerOf(const Actor2DTakeData& take) {
  return *static_cast<const Torvan::RectangleLayer*>(take.layers.at(0));
}

std::vector<Shown> ShownFrames(const Actor2DTakeData& take) {
  auto& layer = const_cast<Torvan::RectangleLayer&>(LayerOf(take));
  std::vector<Shown> shown;
  for (std::uint32_t k = 0; k < take.keyFrameCount; ++k) {
    Brel::Sprite& sprite = layer.FrameAt(k)->primitive;
    const std::shared_ptr<Brel::D3D11Texture>& texture = *sprite.GetTexture();
    const float* quad = sprite.Vertices();  // top-left first, bottom-right last: x, y, z, u, v each
    shown.push_back({std::round(quad[3] * texture->width), std::round(quad[4] * texture->height), quad[15],
                     quad[16], texture->width, take.keyFrames[k].endTime});
  }
  return shown;
}

class SetFromPropertyTest : public graphics_test::GraphicsModuleTest,
                            public ::testing::WithParamInterface<Storage> {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    Torvan::RegisterLayerKinds(kinds_);
    Torvan::RegisterAnimationSet2DClasses(torvan_, kinds_);
    // A 256 x 32 sheet; five frames 10 to 14 pixels wide named to match f\d\.png, one that does not.
    std::vector<vemra::pak::SourceFile> files = {
        {"anim/sheet.png", assets::WritePng(assets::Rgba(256, 32))},
        {"anim/frames/other.png", assets::WritePng(assets::Rgba(30, 3))}};
    for (std::uint32_t i = 0; i < 5; ++i)
      files.push_back(
          {"anim/frames/f" + std::to_string(i) + ".png", assets::WritePng(assets::Rgba(10 + i, 8))});
    if (GetParam() == Storage::kLooseFolder) {
      for (const auto& file : files) folder_.Write(file.name, file.content);
    } else {
      const std::string package = folder_.Write("test.pak", vemra::testing::BuildImage(files));
      const Brel::PackageKey key = vemra::testing::TestKey().PublicKey();
      ASSERT_TRUE(packages_.AddPackage(package.c_str(), &key));
      packages_.SetCurrent();
    }
    ASSERT_EQ(RunMain("s <- torvan.AnimationSet2D()"), "");
  }

  // Create of a fresh property after the statements `setup` (which set up `p`): "true" or "false".
  std::string Create(const std::string& setup) {
    EXPECT_EQ(RunMain("p <- torvan.Animation2DProperty()\n" + setup), "") << setup;
    return meshes_test::Evaluate(vm_, "s.Create(p)");
  }
  AnimationSet2D& Set() { return *Native<AnimationSet2D>("s"); }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  Brel::PackageSet packages_;
};

INSTANTIATE_TEST_SUITE_P(Storages, SetFromPropertyTest,
                         ::testing::Values(Storage::kLooseFolder, Storage::kPackage), [](const auto& info) {
                           return info.param == Storage::kLooseFolder ? "Loose" : "Package";
                         });

TEST_P(SetFromPropertyTest, SheetCellsFollowTheIndexAndFrame) {
  struct Case {
    const char* setup;
    std::vector<Shown> shown;
  };
  const Case cases[] = {
      {"p.width = 64; p.frame = 4",
       {{8, 4, 64, 16, 256, 400},
        {72, 4, 64, 16, 256, 800},
        {136, 4, 64, 16, 256, 1200},
        {200, 4, 64, 16, 256, 1600}}},
      {"p.width = 64; p.frame = 1; p.index = [3, 0]", {{200, 4, 64, 16, 256, 100}, {8, 4, 64, 16, 256, 200}}},
      {"p.width = 64; p.index = 2; p.frame = [2, 3, 7]",
       {{8, 4, 64, 16, 256, 200}, {72, 4, 64, 16, 256, 500}}},
      {"p.width = 300; p.frame = 4", {}},  // a wider cell than the sheet: no key frames, still a take
  };
  std::uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    ++id;
    ASSERT_EQ(Create("p.texture_name = \"anim/sheet.png\"; p.left = 8; p.top = 4; p.height = 16; p.id = " +
                     std::to_string(id) + "; " + c.setup),
              "true");
    const Actor2DTakeData* take = Set().FindTake(id);
    ASSERT_NE(take, nullptr);
    EXPECT_THAT(ShownFrames(*take), ElementsAreArray(c.shown));
    EXPECT_EQ(take->length, c.shown.empty() ? 0u : c.shown.back().endTime);
    EXPECT_EQ(take->layers.size(), 1u);
    EXPECT_EQ(take->loop, 1);
    EXPECT_EQ(take->next, nullptr);
  }
}

TEST_P(SetFromPropertyTest, KeyFramesTakeBlendOriginSamplerLoopAndSourceRecords) {
  ASSERT_EQ(Create("p.textureName = \"anim/sheet.png\"; p.width = 32; p.height = 8; p.index = [1, 2]; "
                   "p.frame = 2; p.blend = 5; p.offset_x = 3.5; p.offset_y = -2; p.filter = 3; "
                   "p.isLoop = false; p.enable_src = true; p.id = 7"),
            "true");
  const Actor2DTakeData* take = Set().FindTake(7);
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->loop, 0);
  auto& layer = const_cast<Torvan::RectangleLayer&>(LayerOf(*take));
  EXPECT_EQ(layer.SamplerIndex(), 3);
  for (std::uint32_t k = 0; k < 2; ++k) {
    const auto& frame = *layer.FrameAt(k);
    const Torvan::Animation2DKeyFrameData& data = take->keyFrames[k];
    EXPECT_EQ(data.parts, nullptr);
    EXPECT_EQ(data.ShapeCount(), 0);
    EXPECT_EQ(frame.color, (Brel::Color4{1, 1, 1, 1}));
    auto& sprite = const_cast<Brel::Sprite&>(frame.primitive);
    EXPECT_EQ(sprite.GetBlend(), 5);
    const Brel::MATRIX& m = *sprite.GetTransform();
    EXPECT_EQ(m.m[3][0], -3.5f);
    EXPECT_EQ(m.m[3][1], 2.0f);
    ASSERT_NE(frame.source, nullptr);
    EXPECT_EQ(frame.source->texture, *sprite.GetTexture());
    EXPECT_THAT(frame.source->geometry, ElementsAre(32.0f * (k + 1), 0, 32, 8, 0, 0, 0));
  }
  ASSERT_EQ(Create("p.textureName = \"anim/sheet.png\"; p.width = 32; p.height = 8; p.frame = 1; p.id = 8"),
            "true");
  EXPECT_EQ(LayerOf(*Set().FindTake(8)).SamplerIndex(), 0);
  EXPECT_EQ(const_cast<Torvan::RectangleLayer&>(LayerOf(*Set().FindTake(8))).FrameAt(0)->source, nullptr);
}

TEST_P(SetFromPropertyTest, FolderPicturesComeInListingOrderThroughThePattern) {
  const std::string folder = "p.textureName = \"./anim/frames\"; p.regex = @\"f\\d\\.png\"; p.frame = 1; ";
  auto widths = [&](std::uint32_t id) {
    std::vector<float> result;
    for (const Shown& shown : ShownFrames(*Set().FindTake(id))) result.push_back(shown.textureWidth);
    return result;
  };
  ASSERT_EQ(Create(folder + "p.id = 1"), "true");
  EXPECT_THAT(widths(1), ElementsAre(10, 11, 12, 13, 14));
  ASSERT_EQ(Create(folder + "p.id = 2; p.index = 5"), "true");
  EXPECT_THAT(widths(2), ElementsAre(10, 11, 12, 13, 14));
  ASSERT_EQ(Create(folder + "p.id = 3; p.index = [4, 0, 4]"), "true");
  EXPECT_THAT(widths(3), ElementsAre(14, 10, 14));
  // Without a pattern every picture of the folder counts.
  ASSERT_EQ(Create("p.textureName = \"anim/frames\"; p.frame = 1; p.id = 4"), "true");
  EXPECT_THAT(widths(4), ElementsAre(10, 11, 12, 13, 14, 30));

  // Width 0: each whole picture from (left, top); both sizes given: that rectangle of each.
  ASSERT_EQ(Create(folder + "p.id = 5; p.index = [1, 3]; p.left = 1; p.top = 2; p.height = 5"), "true");
  EXPECT_THAT(ShownFrames(*Set().FindTake(5)),
              ElementsAre(Shown{1, 2, 11, 8, 11, 100}, Shown{1, 2, 13, 8, 13, 200}));
  ASSERT_EQ(
      Create(folder + "p.id = 6; p.index = [2]; p.left = 1; p.width = 4; p.height = 3; p.enable_src = true"),
      "true");
  EXPECT_THAT(ShownFrames(*Set().FindTake(6)), ElementsAre(Shown{1, 0, 4, 3, 12, 100}));
  EXPECT_THAT(LayerOf(*Set().FindTake(6)).FrameCount(), 1u);
}

TEST_P(SetFromPropertyTest, OneIdTwiceLeadsToTheSecondTakeAndKeepsBoth) {
  ASSERT_EQ(Create("p.textureName = \"anim/sheet.png\"; p.width = 64; p.height = 8; p.frame = 1; p.id = 4"),
            "true");
  ASSERT_EQ(Create("p.textureName = \"anim/frames\"; p.frame = 1; p.id = 4"), "true");
  ASSERT_EQ(Set().Takes().size(), 2u);
  EXPECT_EQ(Set().FindTake(4), &Set().Takes().back());
  EXPECT_EQ(Set().FindTake(4)->keyFrameCount, 6);
  EXPECT_EQ(Set().Takes().front().keyFrameCount, 4);
}

TEST_P(SetFromPropertyTest, RefusalsLeaveTheSetUnchanged) {
  ASSERT_EQ(Create("p.textureName = \"anim/sheet.png\"; p.width = 64; p.height = 8; p.frame = 1; p.id = 1"),
            "true");
  const std::string sheet =
      "p.textureName = \"anim/sheet.png\"; p.width = 64; p.height = 8; p.frame = 1; p.id = 2; ";
  const std::string folder = "p.textureName = \"anim/frames\"; p.frame = 1; p.id = 2; ";
  for (const std::string& setup : {
           sheet + "p.width = 0",
           sheet + "p.height = -1",
           sheet + "p.filter = 6",
           folder + "p.filter = 6",
           sheet + "p.textureName = \"anim/missing.png\"",
           sheet + "p.frame = null",
           sheet + "p.frame = 1.0",
           sheet + "p.frame = [1, 1, 1]",  // shorter than the four cells
           sheet + "p.frame = [1, 1, \"1\", 1]",
           sheet + "p.frame = [1, -1, 1, 1]",
           sheet + "p.frame = 10737419",  // four key frames of it outrun the take's 32-bit time
           sheet + "p.index = \"0\"",
           sheet + "p.index = [0, null]",
           sheet + "p.width = 1",  // 256 cells: more key frames than a take holds
           sheet + "p.index = 256",
           folder + "p.regex = @\"f\\d\\.png\"; p.index = 6",  // five pictures match
           folder + "p.index = 7",                             // six without a pattern
           folder + "p.index = [0, 6]",
           folder + "p.index = [-1]",
           folder + "p.regex = \"f(\"",           // no regular expression
           folder + "p.regex = @\"g\\d\\.png\"",  // matches nothing
       }) {
    EXPECT_EQ(Create(setup), "false") << setup;
    EXPECT_EQ(Set().Takes().size(), 1u) << setup;
    EXPECT_EQ(Set().FindTake(2), nullptr) << setup;
  }
  for (const char* argument :
       {"null", "{textureName = \"anim/sheet.png\", width = 64, height = 8, frame = 1}",
        "torvan.AnimationSet2D()"})
    EXPECT_EQ(meshes_test::Evaluate(vm_, std::string("s.Create(") + argument + ")"), "false") << argument;
  EXPECT_EQ(RunMain("s.Create()"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("torvan.AnimationSet2D.Create(p)"), "error: this function isn't static");
  EXPECT_EQ(Set().Takes().size(), 1u);
}

}  // namespace
}  // namespace animation_test
