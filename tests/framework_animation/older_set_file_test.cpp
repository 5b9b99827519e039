// AnimationSet2D reading set files of versions 10 to 16 written with the vemra-assets writer: the
// fields each version has, the parts key frames hold, the texture list, aliases, the binders over
// reference parts, and refusals that leave the set as it was.

#include "framework/animation/layers/older_format_parts.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "older_animation_files.h"
#include "platform/services/debug_output.h"
#include "support/render/graphics_fixture.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

namespace animation_test {
namespace {

namespace assets = vemra::assets;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;
using Torvan::Actor2DTakeData;
using Torvan::AnimationSet2D;
using Torvan::IAnimationLayer;

class OlderSetFileTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) { debug_ += text; });
  }
  void TearDown() override {
    vemra::platform::RemoveDebugOutputSink();
    GraphicsModuleTest::TearDown();
  }
  bool Load(AnimationSet2D& set, const assets::OldSetFile& file, const std::string& name = "old.anm") {
    folder_.Write(name, assets::WriteOldAnimationSet(file));
    return set.Load(name.c_str(), nullptr, kinds_);
  }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::string debug_;
};

template <class Part>
Part& As(IAnimationLayer* layer) {
  return *static_cast<Part*>(layer);
}

std::vector<float> Row(const Brel::MATRIX& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// A set of every version's fields: take 1 (a reference take, one hidden entry, E = 3) with a coloured,
// scaled, turned sprite, a part of kind 1 and a part drawn at twice its size; take 2 continuing it;
// two aliases of id 9.
assets::OldSetFile Sample(std::uint8_t version) {
  assets::OldSetFile file{.version = version};
  file.references = {{true, 1}};
  file.textures = {{.kind = 0, .name = "pic.png"}};
  file.ignoredRecords = 2;
  assets::OldKeyFrame frame{.duration = 3};
  frame.parts = {{.x = 1,
                  .y = 2,
                  .width = 6,
                  .height = 3,
                  .offsetX = 3,
                  .offsetY = 4,
                  .transformFlag = 2,
                  .blend = 2,
                  .argb = {0x80, 0xFF, 0x00, 0x00},
                  .scaleX = 200,
                  .scaleY = 50,
                  .roll = 90},
                 {.kind = 1, .kindValues = {5, 9, 12}, .offsetX = 1, .offsetY = 1, .transformFlag = 1},
                 {.offsetX = 2, .offsetY = 5, .transformFlag = 0}};
  frame.variables[23] = -7;
  frame.flags = {0x11, 0x22};
  if (version >= 14) {
    frame.shapeGroups[0] = {{.left = 0, .top = 0, .right = 9, .bottom = 3}};
  } else {
    frame.legacyBox = assets::OldShape{.left = 0, .top = 0, .right = 9, .bottom = 3};
  }
  frame.shapeGroups[2] = {{.left = -2, .top = 0, .right = 1, .bottom = 1, .angle = 180}};
  frame.points = {{1, -2}, {3, 4}, {70000, 5}};
  assets::OldTake first{.id = 1, .variables = {7, 8}, .loop = 1, .hidden = 1};
  first.keyFrames = {frame, frame};
  assets::OldTake second{.id = assets::kContinuesPreviousTake};
  second.keyFrames = {assets::OldKeyFrame{}};
  file.records = {{.take = first},
                  {.take = {.id = 1}, .alias = true, .aliasId = 9},
                  {.take = second},
                  {.take = {.id = 2}, .alias = true, .aliasId = 9},
                  {.take = {.id = 2}}};
  return file;
}

TEST_F(OlderSetFileTest, EveryVersionReadsItsOwnFields) {
  folder_.Write("anim/pic.png", assets::WritePng(assets::Rgba(8, 4)));
  for (std::uint8_t version = 10; version <= 16; ++version) {
    SCOPED_TRACE(int(version));
    auto set = std::make_shared<AnimationSet2D>();
    ASSERT_TRUE(Load(*set, Sample(version), "anim/old.anm"));
    ASSERT_EQ(set->Takes().size(), 3u);
    const Actor2DTakeData* take = set->FindTake(1);
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(set->FindTake(9), take);  // the earlier alias wins
    ASSERT_NE(take->next, nullptr);
    EXPECT_EQ(take->next->previous, take);
    EXPECT_EQ(take->variables[0], 7);
    EXPECT_EQ(take->loop, 1);
    ASSERT_EQ(take->keyFrameCount, 2);
    EXPECT_EQ(take->length, 600u);
    const Torvan::Animation2DKeyFrameData& frame = take->keyFrames[1];
    EXPECT_EQ(frame.endTime, 600u);
    EXPECT_EQ(frame.variables[23], -7);
    EXPECT_EQ(frame.flags[1], 0x22u);
    ASSERT_EQ(frame.partCount, 3);
    EXPECT_EQ(set->Parts().size(), 6u);

    // The coloured sprite: blend 2 selects index 3, ARGB 80 FF 00 00, shifted, scaled, then turned.
    auto& sprite = As<Torvan::SpriteLayerData>(frame.parts[0]);
    EXPECT_EQ(sprite.GetKind(), 0);
    EXPECT_EQ(sprite.primitive.GetBlend(), 3);
    EXPECT_FLOAT_EQ(sprite.GetColor()->x, 1);
    EXPECT_FLOAT_EQ(sprite.GetColor()->y, 0);
    EXPECT_FLOAT_EQ(sprite.GetColor()->w, 128 / 255.0f);
    const Brel::MATRIX& turned = *sprite.primitive.GetTransform();
    EXPECT_THAT(Row(turned, 0), ElementsAre(FloatNear(0, 1e-5), FloatNear(2, 1e-5), FloatNear(0, 1e-5)));
    EXPECT_THAT(Row(turned, 1), ElementsAre(FloatNear(-0.5, 1e-5), FloatNear(0, 1e-5), FloatNear(0, 1e-5)));
    EXPECT_THAT(Row(turned, 3), ElementsAre(FloatNear(2, 1e-5), FloatNear(-6, 1e-5), FloatNear(0, 1e-5)));
    // A reference take's parts keep their source rectangle and texture.
    ASSERT_NE(sprite.source, nullptr);
    EXPECT_EQ(sprite.source->width, 6);
    ASSERT_NE(sprite.source->texture, nullptr);
    EXPECT_EQ(sprite.source->texture->width, 8);

    // Kind bytes exist from version 15 on; before, the part is a sprite whatever follows.
    IAnimationLayer* second = frame.parts[1];
    EXPECT_EQ(second->GetKind(), version >= 15 ? 3 : 0);
    if (version >= 15) {
      EXPECT_EQ(As<Torvan::RingLayerData>(second).source->parameters[1], 9);
      EXPECT_EQ(As<Torvan::RingLayerData>(second).primitive.Segments(), 12u);
    }
    EXPECT_EQ(As<Torvan::SpriteLayerData>(frame.parts[0]).primitive.GetBlend(), 3);
    // Flag 1: the offset alone, white and blend 1; flag 0: twice the size, then the offset.
    const Brel::MATRIX& plain =
        *(version >= 15 ? As<Torvan::RingLayerData>(second).primitive.GetTransform()
                        : As<Torvan::SpriteLayerData>(second).primitive.GetTransform());
    EXPECT_THAT(Row(plain, 0), ElementsAre(1, 0, 0));
    EXPECT_THAT(Row(plain, 3), ElementsAre(-1, -1, 0));
    auto& doubled = As<Torvan::SpriteLayerData>(frame.parts[2]);
    EXPECT_EQ(doubled.primitive.GetBlend(), 1);
    EXPECT_FLOAT_EQ(doubled.GetColor()->w, 1);
    EXPECT_THAT(Row(*doubled.primitive.GetTransform(), 0), ElementsAre(2, 0, 0));
    EXPECT_THAT(Row(*doubled.primitive.GetTransform(), 3), ElementsAre(-2, -5, 0));

    // Shapes: the first group from a counted group (14-16) or the legacy box (10-13); boxes from
    // inclusive pixel edges, turned with their centre.
    ASSERT_EQ(frame.ShapeCount(), 2);
    EXPECT_THAT(frame.shapeGroupEnds, ElementsAre(1, 1, 2));
    EXPECT_FLOAT_EQ(frame.shapes[0].extentA, 5);
    EXPECT_FLOAT_EQ(frame.shapes[0].extentB, 2);
    EXPECT_FLOAT_EQ(frame.shapes[0].x, 5);
    EXPECT_FLOAT_EQ(frame.shapes[0].y, 2);
    EXPECT_NEAR(frame.shapes[1].x, 0, 1e-5);  // centre (0, 1) turned half a turn
    EXPECT_NEAR(frame.shapes[1].y, -1, 1e-5);
    ASSERT_EQ(frame.pointCount, 3);
    EXPECT_EQ(frame.points[1].y, 4);
    EXPECT_EQ(frame.points[2].x, std::int16_t(70000 & 0xFFFF));

    // Binder 0 over the reference take's first sprite part.
    ASSERT_EQ(set->Binders().size(), 1u);
    std::vector<float> out(4, -1);
    set->Binders()[0](out.data());
    EXPECT_THAT(out, ElementsAre(0, 0, 6, 3));
  }
}

TEST_F(OlderSetFileTest, TextureListClipsPicturesAndReadsEmbeddedBitmaps) {
  folder_.Write("anim/wide.png", assets::WritePng(assets::Rgba(64, 8)));
  folder_.Write("anim/narrow.png", assets::WritePng(assets::Rgba(20, 8)));
  assets::OldSetFile file{.version = 16};
  file.textures = {{.kind = 4, .name = "wide.png", .width = 30, .height = 2},
                   {.kind = 4, .name = "narrow.png", .width = 30, .height = 20},
                   {.kind = 4, .name = "narrow.png", .x = 20, .width = 30, .height = 2},
                   {.kind = 4, .name = "missing.png", .width = 3, .height = 3},
                   {.kind = 9, .bitmap = assets::Rgba(5, 7)},
                   {.kind = 0, .name = std::string(300, 'n')},
                   {.kind = 0, .name = "wide.png"}};
  assets::OldTake take{.id = 4};
  take.keyFrames.resize(1);
  for (std::uint32_t i = 0; i < file.textures.size(); ++i)
    take.keyFrames[0].parts.push_back({.texture = i, .width = 1, .height = 1, .flags = 1});
  file.records = {{.take = take}};
  auto set = std::make_shared<AnimationSet2D>();
  ASSERT_TRUE(Load(*set, file, "anim/set.anm"));
  const Torvan::Animation2DKeyFrameData& frame = set->FindTake(4)->keyFrames[0];
  const std::vector<std::pair<int, int>> expected = {{32, 4}, {20, 8}, {0, 0}, {0, 0},
                                                     {5, 7},  {0, 0},  {64, 8}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& texture = As<Torvan::SpriteLayerData>(frame.parts[i]).source->texture;
    EXPECT_EQ(texture ? texture->width : 0, expected[i].first) << i;
    EXPECT_EQ(texture ? texture->height : 0, expected[i].second) << i;
  }

  // 128-byte names: one without a zero byte is read as 128 bytes, and the entry after it still reads.
  assets::OldSetFile old{.version = 10};
  old.textures = {{.name = std::string(128, 'x')}, {.name = "wide.png"}};
  old.records = {{.take = take}};
  old.records[0].take.keyFrames[0].parts.resize(2);
  for (auto& part : old.records[0].take.keyFrames[0].parts) part.flags = 0;
  old.references = {{true, 4}};
  ASSERT_TRUE(Load(*set, old, "anim/old.anm"));
  const Torvan::Animation2DKeyFrameData& oldFrame = set->FindTake(4)->keyFrames[0];
  EXPECT_EQ(As<Torvan::SpriteLayerData>(oldFrame.parts[0]).source->texture, nullptr);
  EXPECT_EQ(As<Torvan::SpriteLayerData>(oldFrame.parts[1]).source->texture->width, 64);
}

// Each case spoils a good file; the load fails, the set keeps what it had and one debug line says why.
TEST_F(OlderSetFileTest, MalformedFilesLeaveTheSetAsItWasAndSayWhy) {
  struct Case {
    const char* name;
    std::uint8_t version;
    std::function<void(assets::OldSetFile&)> spoil;
    const char* reason;
  };
  auto part = [](assets::OldSetFile& f) -> assets::OldPart& {
    return f.records[0].take.keyFrames[0].parts[0];
  };
  auto frame = [](assets::OldSetFile& f) -> assets::OldKeyFrame& { return f.records[0].take.keyFrames[0]; };
  const Case cases[] = {
      {"E above 16", 16, [&](auto& f) { frame(f).entryCount = 17; }, "more than 16 entries"},
      {"E below X", 16,
       [&](auto& f) {
         f.records[0].take.hidden = 4;
         frame(f).entryCount = 3;
       },
       "fewer entries than hidden"},
      {"kind above 3", 15, [&](auto& f) { part(f).kind = 4; }, "part kind above 3"},
      {"blend 5", 14,
       [&](auto& f) {
         part(f).transformFlag = 2;
         part(f).blend = 5;
       },
       "blend outside 0-4"},
      {"blend -1", 14,
       [&](auto& f) {
         part(f).transformFlag = 2;
         part(f).blend = -1;
       },
       "blend outside 0-4"},
      {"texture index at the list's end", 12, [&](auto& f) { part(f).texture = 1; }, "texture index"},
      {"binder beyond N", 16, [&](auto& f) { part(f).compositeMode = 3; }, "binder beyond"},
      {"11 shapes in a version-13 frame", 13,
       [&](auto& f) {
         frame(f).legacyBox = assets::OldShape{};
         frame(f).shapeGroups[1].resize(5);
         frame(f).shapeGroups[2].resize(5);
       },
       "more than 10 shapes"},
      {"groups beyond S", 14,
       [&](auto& f) {
         frame(f).shapeGroups[1].resize(2);
         frame(f).shapeCount = 1;
       },
       "shape groups exceed"},
      {"K beyond the bytes", 16, [&](auto& f) { f.records[0].take.keyFrameCount = 100; }, "key frame count"},
      {"more than 255 key frames", 16, [&](auto& f) { f.records[0].take.keyFrameCount = 256; }, "255"},
      {"version 9", 9, [](auto&) {}, "version 9"},
  };
  auto good = [](std::uint8_t version) {
    assets::OldSetFile file{.version = version};
    file.references = {{true, 1}};
    file.textures = {{.name = "none.png"}};
    assets::OldTake take{.id = 1};
    take.keyFrames = {assets::OldKeyFrame{.parts = {assets::OldPart{.compositeMode = 2}}}};
    file.records = {{.take = take}};
    return file;
  };
  auto set = std::make_shared<AnimationSet2D>();
  ASSERT_TRUE(Load(*set, good(16), "good.anm"));
  ASSERT_EQ(set->Parts().at(0)->GetKind(), 1);  // a composite part over binder 0
  const std::size_t parts = set->Parts().size();
  for (const Case& c : cases) {
    assets::OldSetFile file = good(c.version);
    c.spoil(file);
    debug_.clear();
    EXPECT_FALSE(Load(*set, file, "bad.anm")) << c.name;
    EXPECT_EQ(set->Takes().size(), 1u) << c.name;
    EXPECT_EQ(set->Parts().size(), parts) << c.name;
    EXPECT_THAT(debug_, HasSubstr("bad.anm: offset ")) << c.name;
    EXPECT_THAT(debug_, HasSubstr(c.reason)) << c.name;
    EXPECT_EQ(std::count(debug_.begin(), debug_.end(), '\n'), 1) << c.name;
  }
}

TEST_F(OlderSetFileTest, TheDemoHeroOfVersion16PlaysItsSheet) {
  folder_.Write("anim/hero_sheet.png", assets::WritePng(assets::Rgba(128, 32)));
  folder_.Write("anim/hero_old.anm", assets::MakeOldDemoAnimation("hero_sheet.png"));
  auto set = std::make_shared<AnimationSet2D>();
  ASSERT_TRUE(set->Load("anim/hero_old.anm", nullptr, kinds_));
  const Actor2DTakeData* walk = set->FindTake(1);
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(walk->keyFrameCount, 4);
  const Torvan::Animation2DKeyFrameData& last = walk->keyFrames[3];
  ASSERT_EQ(last.partCount, 3);
  EXPECT_EQ(last.parts[0]->GetKind(), 0);
  EXPECT_EQ(last.parts[1]->GetKind(), 0);  // the sheared shadow
  EXPECT_EQ(last.parts[2]->GetKind(), 3);
  EXPECT_EQ(As<Torvan::SpriteLayerData>(last.parts[0]).source->x, 96);
  EXPECT_EQ(set->FindTake(20), set->FindTake(2));
  std::vector<float> out(4, -1);
  set->Binders()[0](out.data());
  EXPECT_THAT(out, ElementsAre(0, 0, 32, 32));
}

TEST_F(OlderSetFileTest, EveryTruncationFailsAndLeavesTheSetUnchanged) {
  for (std::uint8_t version : {13, 16}) {
    assets::OldSetFile file = Sample(version);
    file.textures.push_back({.kind = 3, .bitmap = assets::Rgba(2, 2)});
    const assets::Bytes bytes = assets::WriteOldAnimationSet(file);
    auto set = std::make_shared<AnimationSet2D>();
    ASSERT_TRUE(Load(*set, file));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      folder_.Write("cut.anm", assets::Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)));
      EXPECT_FALSE(set->Load("cut.anm", nullptr, kinds_)) << int(version) << " " << size;
      ASSERT_EQ(set->Takes().size(), 3u) << size;
      ASSERT_EQ(set->Parts().size(), 6u) << size;
    }
  }
}

}  // namespace
}  // namespace animation_test
