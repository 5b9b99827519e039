// The layer kinds of 2D sets (rectangle, ring, cylinder, parallel, composite rectangle, trail): their
// records as the vemra-assets writer makes them, read through AnimationSet2D on the recording backend,
// and their plain and dynamic tasks.

#include "framework/animation/layers/composite_rectangle_layer.h"
#include "framework/animation/layers/layer_kind_entries.h"
#include "framework/animation/layers/primitive_layer_kinds.h"
#include "framework/animation/layers/trail_layer.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "platform/gpu/recording/recording_device.h"
#include "render/script/graphics.h"
#include "set_files.h"
#include "support/render/graphics_fixture.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <thread>

namespace animation_test {
namespace {

namespace Gfx = Brel::D3D11Graphics;
using Torvan::DynamicLayerAttachment;
using Torvan::ILayer;
using Torvan::ILayerTask;

constexpr std::uint16_t kNoTexture = 0xFFFF;
constexpr std::uint16_t kPastTable = 7;  // the table below has two entries
constexpr std::uint32_t kFrameColor = 0x80FF4020;
const Brel::Color4 kFrameColor4 = {1.0f, 64 / 255.0f, 32 / 255.0f, 128 / 255.0f};
const Brel::VECTOR4 kGiven = {0.5f, 0.5f, 1.0f, 1.0f};

// The i16 values after the texture index, by kind: the source rectangle, then the kind's extras.
std::vector<std::int16_t> KindValues(std::uint8_t kind) {
  switch (kind) {
    case 1: return {2, 3, 20, 10, 5, 9, 6};      // ring: inner, outer, segments
    case 2: return {2, 3, 20, 10, 4, 8, 12, 5};  // cylinder: bottom, top, height, segments
    case 3: return {2, 3, 20, 10, 4, -2};        // parallel: shear x, y
    default: return {2, 3, 20, 10};
  }
}

assets::AnimLayerFrame Frame(std::uint8_t kind, std::uint16_t texture, std::uint32_t color = kFrameColor,
                             float x = 0) {
  assets::AnimLayerFrame frame{.color = color, .texture = texture, .values = KindValues(kind)};
  frame.transform[12] = x;
  return frame;
}

assets::AnimLayerRecord Primitive(std::uint8_t kind, std::vector<assets::AnimLayerFrame> frames,
                                  std::uint8_t sampler = 0, std::uint8_t flags = 0, std::uint8_t mode = 0,
                                  std::uint8_t blend = 1) {
  return assets::WritePrimitiveLayer({.kind = kind,
                                      .blend = blend,
                                      .sampler = sampler,
                                      .mode = mode,
                                      .flags = flags,
                                      .frames = std::move(frames)});
}

assets::AnimLayerRecord Trail(std::vector<assets::AnimTrailFrame> frames, std::uint16_t length = 8) {
  return assets::WriteTrailLayer(
      {.blend = 2, .sampler = 1, .width = 6, .length = length, .frames = std::move(frames)});
}

// The first 80 bytes of vertex constant buffer 0: matrix, then the draw colour.
Brel::Color4 LastDrawColor() {
  const auto& bytes = vemra::gpu::RecordedContents(*Gfx::State().buffers.vsConstants[0]->buffer);
  Brel::Color4 color;
  std::memcpy(color.data(), bytes.data() + 64, sizeof color);
  return color;
}

void ExpectColorNear(const Brel::Color4& actual, const Brel::Color4& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "channel " << i;
}

struct TaskDeleter {
  void operator()(ILayerTask* task) const {
    if (task) task->Release();
  }
};
using TaskPtr = std::unique_ptr<ILayerTask, TaskDeleter>;

class LayerKindsTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    Torvan::RegisterLayerKinds(kinds_);
    Torvan::RegisterResourceHolders(kinds_);
    folder_.Write("a.png", assets::WritePng(assets::Rgba(32, 16)));
    folder_.Write("b.png", assets::WritePng(assets::Rgba(64, 64)));
  }

  // Loads one take (id 1) of `frames` key frames with the given layers; the set's first take or null.
  const Torvan::Actor2DTakeData* Load(std::vector<assets::AnimLayerRecord> layers, std::size_t frames = 3) {
    assets::AnimSetFile file;
    file.resources.push_back({.textures = {{.kind = 128, .name = "a.png"}, {.kind = 128, .name = "b.png"}}});
    file.takes = {Take(1, frames, std::move(layers))};
    folder_.Write("set.anm", assets::WriteAnimationSet(file));
    set_ = std::make_shared<Torvan::AnimationSet2D>();
    if (!set_->Load("set.anm", nullptr, kinds_)) return nullptr;
    return set_->FindTake(1);
  }
  ILayer* LoadLayer(assets::AnimLayerRecord record, std::size_t frames = 3) {
    const Torvan::Actor2DTakeData* take = Load({std::move(record)}, frames);
    EXPECT_NE(take, nullptr);
    return take && !take->layers.empty() ? take->layers[0] : nullptr;
  }
  TaskPtr Plain(ILayer* layer) { return TaskPtr(layer->CreateTask(&world_)); }
  TaskPtr Dynamic(ILayer* layer) { return TaskPtr(layer->CreateDynamicTask(&world_, &attachment_)); }
  // Whether a render of `task` drew anything.
  bool Draws(ILayerTask& task, std::uint32_t shadingMode = 0, const Brel::VECTOR4& color = kGiven) {
    const std::size_t before = Count("Draw ");
    task.Render(&color, shadingMode);
    return Count("Draw ") > before;
  }
  std::shared_ptr<Brel::D3D11Texture> TableTexture(const char* name) {
    return Brel::D3D11Texture::Create(name, nullptr);
  }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::shared_ptr<Torvan::AnimationSet2D> set_;
  Brel::MATRIX world_ = Brel::MatrixIdentity();
  DynamicLayerAttachment attachment_;
};

constexpr std::uint8_t kPrimitiveKinds[] = {0, 1, 2, 3, 128};

TEST_F(LayerKindsTest, EveryKindRegistersAndSkipsItsRecordWhole) {
  std::vector<std::uint32_t> registered;
  for (const auto& [kind, factory] : kinds_.layers.Entries()) registered.push_back(kind);
  EXPECT_THAT(registered, ::testing::ElementsAre(0, 1, 2, 3, 7, 128));
  std::vector<assets::AnimLayerRecord> layers;
  for (std::uint8_t kind : kPrimitiveKinds) layers.push_back(Primitive(kind, {Frame(kind, 0)}));
  layers.push_back(Trail({{.texture = 0, .w = 8, .h = 8}}));
  const Torvan::Actor2DTakeData* take = Load(layers, 1);
  ASSERT_NE(take, nullptr);
  ASSERT_EQ(take->layers.size(), 6u);
  EXPECT_NE(dynamic_cast<Torvan::RectangleLayer*>(take->layers[0]), nullptr);
  EXPECT_NE(dynamic_cast<Torvan::RingLayer*>(take->layers[1]), nullptr);
  EXPECT_NE(dynamic_cast<Torvan::CylinderLayer*>(take->layers[2]), nullptr);
  EXPECT_NE(dynamic_cast<Torvan::ParallelLayer*>(take->layers[3]), nullptr);
  EXPECT_NE(dynamic_cast<Torvan::CompositeRectangleLayer*>(take->layers[4]), nullptr);
  EXPECT_NE(dynamic_cast<Torvan::TrailLayer*>(take->layers[5]), nullptr);
}

// Frame 0 shows texture a with the frame colour; frame 1 (0xFFFF), frame 2 (an index past the table) and
// an index past the frames show nothing.
TEST_F(LayerKindsTest, FramesShowTheirTextureAndColourAndEmptyFramesDrawNothing) {
  for (std::uint8_t kind : kPrimitiveKinds) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    ILayer* layer = LoadLayer(
        Primitive(kind, {Frame(kind, 0, kFrameColor, 5), Frame(kind, kNoTexture), Frame(kind, kPastTable)}));
    ASSERT_NE(layer, nullptr);
    const TaskPtr task = Plain(layer);
    task->SetFrame(0, 0);
    ASSERT_NE(task->GetTexture(), nullptr);
    EXPECT_EQ(task->GetTexture()->width, 32);
    Brel::MATRIX local;
    EXPECT_EQ(task->GetLocalMatrix(&local)->m[3][0], 5.0f);
    EXPECT_TRUE(Draws(*task));
    ExpectColorNear(LastDrawColor(), {kFrameColor4[0] * kGiven.x, kFrameColor4[1] * kGiven.y,
                                      kFrameColor4[2] * kGiven.z, kFrameColor4[3] * kGiven.w});
    for (std::uint32_t frame : {1u, 2u, 3u, 200u}) {
      task->SetFrame(frame, 0);
      EXPECT_EQ(task->GetTexture(), nullptr) << frame;
      EXPECT_FALSE(Draws(*task, 1)) << frame;
    }
    const TaskPtr dynamic = Dynamic(layer);
    for (std::uint32_t frame : {1u, 2u, 3u}) {
      dynamic->SetFrame(frame, 0);
      EXPECT_FALSE(Draws(*dynamic, 1)) << "dynamic " << frame;
    }
    dynamic->SetFrame(0, 0);
    EXPECT_TRUE(Draws(*dynamic));
  }
}

TEST_F(LayerKindsTest, SamplerIndicesPickTableEntriesCompositesTwoOnAndOutsideTheTableBindsNothing) {
  struct Case {
    std::uint8_t kind, sampler;
    int entry;  // -1: the sampler in force stays
  };
  const Case cases[] = {{0, 0, 0},   {0, 5, 5},   {0, 6, -1},   {1, 3, 3}, {2, 1, 1}, {3, 4, 4},
                        {128, 0, 2}, {128, 3, 5}, {128, 4, -1}, {7, 2, 2}, {7, 9, -1}};
  const auto& table = Gfx::State().states.sampler;
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " sampler " + std::to_string(c.sampler));
    ILayer* layer = c.kind == 7
                        ? LoadLayer(assets::WriteTrailLayer({.sampler = c.sampler,
                                                             .width = 4,
                                                             .length = 4,
                                                             .frames = {{.texture = 0, .w = 8, .h = 8}}}))
                        : LoadLayer(Primitive(c.kind, {Frame(c.kind, 0)}, c.sampler), 1);
    ASSERT_NE(layer, nullptr);
    const TaskPtr task = Plain(layer);
    for (float x : {0.0f, 4.0f}) {  // a trail draws from its second point
      world_.m[3][0] = x;
      task->SetWorldTransform(&world_);
    }
    Gfx::SetSampler(0, table[1]);
    task->SetFrame(0, 0);
    ASSERT_TRUE(Draws(*task));
    EXPECT_EQ(Bound().psSamplers[0], table[c.entry < 0 ? 1 : c.entry]);
  }
}

TEST_F(LayerKindsTest, BlendFiveRectanglesTakeTheCutoutShaderOfTheVariantInForce) {
  const auto& shaders = Gfx::State().shaders;
  for (std::uint32_t variant : {0u, 1u}) {
    Gfx::State().pixelShaderVariant = variant;
    const Torvan::Actor2DTakeData* take =
        Load({Primitive(0, {Frame(0, 0)}, 0, 0, 0, 5), Primitive(0, {Frame(0, 0)}),
              Primitive(3, {Frame(3, 0)}, 0, 0, 0, 5)},
             1);
    ASSERT_NE(take, nullptr);
    auto shaderOf = [&](std::size_t index) {
      TaskPtr task = Plain(take->layers[index]);
      using SpriteTask = Torvan::TPrimitiveLayer<Brel::Sprite>::PrimitiveLayerTask;
      return static_cast<SpriteTask&>(*task).Current()->primitive.PixelShader();
    };
    EXPECT_EQ(shaderOf(0), shaders.Pixel(Brel::BuiltinPixelKind::TexturedCutout, variant));
    EXPECT_EQ(shaderOf(1), shaders.Pixel(Brel::BuiltinPixelKind::Textured, variant));
    EXPECT_EQ(shaderOf(2), shaders.Pixel(Brel::BuiltinPixelKind::Textured, variant));  // rectangles only
  }
  Gfx::State().pixelShaderVariant = 0;
}

TEST_F(LayerKindsTest, CompositeModesPickShaderPassKindAndBinder) {
  struct Case {
    std::uint8_t mode;
    int shader;
    std::uint8_t passKind;
    int binder;  // -1: none
  };
  const Case cases[] = {{0, 0, 1, -1}, {2, 0, 1, 0}, {5, 3, 2, 3}, {7, 5, 2, 5}, {11, 0, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    ILayer* layer = LoadLayer(Primitive(128, {Frame(128, 0), Frame(128, 0)}, 0, 0, c.mode), 2);
    ASSERT_NE(layer, nullptr);
    auto& composite = static_cast<Torvan::CompositeRectangleLayer&>(*layer);
    EXPECT_EQ(composite.CompositeMode(), c.mode > 10 ? 0 : c.mode);
    const TaskPtr task = Plain(layer);
    task->SetFrame(1, 0);
    using CompositeTask = Torvan::TPrimitiveLayer<Torvan::CompositeSprite>::PrimitiveLayerTask;
    const Torvan::CompositeSprite& sprite = static_cast<CompositeTask&>(*task).Current()->primitive;
    EXPECT_EQ(sprite.compositeShader, Torvan::Graphics::GetBuiltinPixelShader(c.shader).get());
    EXPECT_EQ(sprite.maskCount, c.passKind);
    EXPECT_EQ(sprite.constantsHook, c.binder < 0 ? nullptr : &set_->Binders()[c.binder]);
    EXPECT_EQ(sprite.targetIndex, 0);  // 20 x 10 fits the first work target
    EXPECT_TRUE(Draws(*task));
  }
}

TEST_F(LayerKindsTest, ShadingModeOneDrawsTheGivenColourAndAlphaZeroNothing) {
  ILayer* layer = LoadLayer(Primitive(0, {Frame(0, 0), Frame(0, 0, 0x00FFFFFF)}, 2), 2);
  ASSERT_NE(layer, nullptr);
  const TaskPtr task = Plain(layer);
  ASSERT_TRUE(Draws(*task, 1));
  ExpectColorNear(LastDrawColor(), {kGiven.x, kGiven.y, kGiven.z, kGiven.w});
  ASSERT_TRUE(Draws(*task, 2));
  ExpectColorNear(LastDrawColor(),
                  {kFrameColor4[0] * 0.5f, kFrameColor4[1] * 0.5f, kFrameColor4[2], kFrameColor4[3]});
  task->SetFrame(1, 0);
  EXPECT_FALSE(Draws(*task, 1));
  EXPECT_FALSE(Draws(*task, 0));
}

TEST_F(LayerKindsTest, RepeatedDrawsBindTheSamplerOnce) {
  ILayer* layer = LoadLayer(Primitive(1, {Frame(1, 0)}, 3), 1);
  ASSERT_NE(layer, nullptr);
  const TaskPtr a = Plain(layer), b = Plain(layer);
  const std::size_t before = Count("SetPSSampler 0 ");
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Draws(*a));
    EXPECT_TRUE(Draws(*b));
  }
  EXPECT_EQ(Count("SetPSSampler 0 ") - before, 1u);
}

TEST_F(LayerKindsTest, PlainTasksCloneWithTheirFrameAndWorld) {
  ILayer* layer = LoadLayer(Primitive(2, {Frame(2, 0), Frame(2, 1)}), 2);
  ASSERT_NE(layer, nullptr);
  const TaskPtr task = Plain(layer);
  task->SetFrame(1, 0);
  const TaskPtr copy(task->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTexture(), task->GetTexture());
  EXPECT_EQ(copy->GetTexture()->width, 64);
  task->SetFrame(0, 0);
  EXPECT_NE(copy->GetTexture(), task->GetTexture());
}

// Dynamic tasks: the attachment seeded from frame 0's source record, the same frame only following the
// attachment's geometry, vertex colours from the attachment, and no clones.
TEST_F(LayerKindsTest, DynamicTasksSeedFromTheSourceRecordAndFollowTheAttachment) {
  struct Case {
    std::uint8_t kind;
    int floats;
  };
  for (const Case c : {Case{0, 4}, Case{3, 6}, Case{1, 6}, Case{2, 7}, Case{128, 4}}) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    ILayer* layer =
        LoadLayer(Primitive(c.kind, {Frame(c.kind, 0, kFrameColor, 3), Frame(c.kind, 1)}, 0, 1), 2);
    ASSERT_NE(layer, nullptr);
    attachment_ = {.color0 = 0x11223344, .color1 = 0x55667788, .extras = {-1, -1, -1}};
    const TaskPtr task = Dynamic(layer);
    const std::vector<std::int16_t> values = KindValues(c.kind);
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(attachment_.Geometry(i), i < c.floats ? float(values[i]) : -1.0f) << "value " << i;
    EXPECT_EQ(task->Clone(), nullptr);
    Brel::MATRIX local;
    EXPECT_EQ(task->GetLocalMatrix(&local)->m[3][0], 0.0f);  // the identity, not the frame's transform
    ASSERT_NE(task->GetTexture(), nullptr);
    EXPECT_EQ(task->GetTexture()->width, 32);
    ASSERT_TRUE(Draws(*task));
    ExpectColorNear(LastDrawColor(), {kFrameColor4[0] * kGiven.x, kFrameColor4[1] * kGiven.y,
                                      kFrameColor4[2] * kGiven.z, kFrameColor4[3] * kGiven.w});

    if (c.kind == 1 || c.kind == 2) {
      auto& ring =
          c.kind == 1
              ? static_cast<Brel::RingBase&>(
                    static_cast<Torvan::TPrimitiveLayer<Brel::Ring>::DynamicLayerTaskBase&>(*task).Own())
              : static_cast<Torvan::TPrimitiveLayer<Brel::Cylinder>::DynamicLayerTaskBase&>(*task).Own();
      ASSERT_EQ(ring.Vertices().size(), 2u * ring.Segments() + 2);
      for (std::size_t v = 0; v < ring.Vertices().size(); ++v)
        EXPECT_EQ(ring.Vertices()[v].color, v % 2 ? 0x55667788u : 0x11223344u) << v;
      const float outerBefore = ring.Vertices()[1].x;
      attachment_.extras[1] += 10;  // outer radius or top radius
      attachment_.color1 = 0xFF000000;
      task->SetFrame(0, 100);
      // The primitive takes an update in its frame when drawn or handed out.
      c.kind == 1 ? static_cast<Brel::RingBase&>(
                        static_cast<Torvan::TPrimitiveLayer<Brel::Ring>::DynamicLayerTaskBase&>(*task).Own())
                  : static_cast<Torvan::TPrimitiveLayer<Brel::Cylinder>::DynamicLayerTaskBase&>(*task).Own();
      EXPECT_NE(ring.Vertices()[1].x, outerBefore);
      EXPECT_EQ(ring.Vertices()[1].color, 0xFF000000u);
    } else {
      auto& sprite =
          c.kind == 128
              ? static_cast<Brel::Sprite&>(
                    static_cast<Torvan::TPrimitiveLayer<Torvan::CompositeSprite>::DynamicLayerTaskBase&>(
                        *task)
                        .Own())
              : static_cast<Torvan::TPrimitiveLayer<Brel::Sprite>::DynamicLayerTaskBase&>(*task).Own();
      // The same frame again takes the new rectangle and nothing else of the frame.
      sprite.SetTransform(Brel::MatrixTranslation(9, 9, 0));
      const float before[20] = {};
      std::memcpy(const_cast<float*>(before), sprite.Vertices(), sizeof before);
      attachment_.w = 30;
      task->SetFrame(0, 100);
      c.kind == 128
          ? static_cast<Brel::Sprite&>(
                static_cast<Torvan::TPrimitiveLayer<Torvan::CompositeSprite>::DynamicLayerTaskBase&>(*task)
                    .Own())
          : static_cast<Torvan::TPrimitiveLayer<Brel::Sprite>::DynamicLayerTaskBase&>(*task).Own();
      EXPECT_EQ(sprite.GetTransform()->m[3][0], 9.0f);
      if (c.kind == 128) {
        EXPECT_EQ(sprite.Vertices()[5], 30.0f);  // the screen quad's top-right x
        EXPECT_EQ(static_cast<Torvan::CompositeSprite&>(sprite).compositeShader,
                  nullptr);  // default settings
      } else {
        EXPECT_NE(std::memcmp(before, sprite.Vertices(), sizeof before), 0);
      }
      // Another frame takes its texture, transform and colour over.
      task->SetFrame(1, 200);
      EXPECT_EQ(sprite.GetTransform()->m[3][0], 0.0f);
      EXPECT_EQ(task->GetTexture()->width, 64);
    }
  }
}

// A dynamic ring rebuilt in its frame takes its angles from its layer's table: its vertices must be
// the very bytes Brel::Ring::UpdateVertices makes, for table sizes and for counts past the table.
TEST_F(LayerKindsTest, DynamicRingsFollowTheAttachmentWithTheVerticesUpdateVerticesMakes) {
  const std::array<float, 6> geometries[] = {
      {2, 3, 20, 10, 5, 9}, {0.3f, -7.25f, 33.3f, 1e-3f, 12.7f, -4.1f}, {1, 1, 0, 0, 0, 1e6f}};
  for (const std::int16_t segments : {1, 3, 16, 17, 1024, 1025}) {
    SCOPED_TRACE("segments " + std::to_string(segments));
    assets::AnimLayerFrame frame = Frame(1, 0);
    frame.values[6] = segments;
    ILayer* layer = LoadLayer(Primitive(1, {frame}, 0, 1), 1);
    ASSERT_NE(layer, nullptr);
    const TaskPtr task = Dynamic(layer);
    auto& dynamic = static_cast<Torvan::TPrimitiveLayer<Brel::Ring>::DynamicLayerTaskBase&>(*task);
    for (const std::array<float, 6>& g : geometries) {
      for (int i = 0; i < 6; ++i) attachment_.SetGeometry(i, g[i]);
      task->SetFrame(0, 100);
      const std::vector<Brel::RingBase::Vertex>& got = dynamic.Own().Vertices();
      Brel::Ring expected;
      expected.SetTexture(task->GetTexture(), g[0], g[1], g[2], g[3], g[4], g[5], segments);
      ASSERT_EQ(got.size(), expected.Vertices().size());
      for (std::size_t v = 0; v < got.size(); ++v) {
        expected.Vertices()[v].color = got[v].color;
        ASSERT_EQ(std::memcmp(&got[v], &expected.Vertices()[v], sizeof got[v]), 0) << "vertex " << v;
      }
    }
  }
}

TEST_F(LayerKindsTest, DynamicTasksWithoutASourceRecordLeaveTheAttachmentAndWaitForSetFrame) {
  ILayer* layer = LoadLayer(Primitive(0, {Frame(0, 0)}), 1);
  ASSERT_NE(layer, nullptr);
  attachment_ = {.u = 1, .v = 1, .w = 4, .h = 4};
  const TaskPtr task = Dynamic(layer);
  EXPECT_EQ(attachment_.w, 4.0f);
  EXPECT_EQ(task->GetTexture(), nullptr);
  EXPECT_FALSE(Draws(*task));
  task->SetFrame(0, 0);
  EXPECT_NE(task->GetTexture(), nullptr);
  EXPECT_TRUE(Draws(*task));
}

TEST_F(LayerKindsTest, ABodyShorterThanItsFramesFailsTheLoad) {
  std::vector<assets::AnimLayerRecord> records;
  for (std::uint8_t kind : kPrimitiveKinds) {
    auto record = Primitive(kind, {Frame(kind, 0), Frame(kind, 0)});
    record.body.resize(record.body.size() - 1);
    records.push_back(record);
  }
  auto trail = Trail({{.texture = 0}, {.texture = 0}});
  trail.body.resize(trail.body.size() - 1);
  records.push_back(trail);
  auto lying = assets::WritePrimitiveLayer({.kind = 1, .frameCount = 3, .frames = {Frame(1, 0)}});
  records.push_back(lying);
  for (const auto& record : records) {
    SCOPED_TRACE("kind " + std::to_string(record.kind));
    EXPECT_EQ(Load({record}, 2), nullptr);
  }
}

TEST_F(LayerKindsTest, TheDemoSetShowsALayerOfEveryKind) {
  const assets::DemoAnimation demo = assets::MakeDemoAnimation("sheet.png");
  folder_.Write("anim/hero.anm", demo.set);
  folder_.Write("anim/sheet.png", assets::WritePng(demo.sheet));
  set_ = std::make_shared<Torvan::AnimationSet2D>();
  ASSERT_TRUE(set_->Load("anim/hero.anm", nullptr, kinds_));
  const Torvan::Actor2DTakeData* showcase = set_->FindTake(3);
  ASSERT_NE(showcase, nullptr);
  ASSERT_EQ(showcase->layers.size(), 6u);
  for (ILayer* layer : showcase->layers) {
    TaskPtr task = Plain(layer);
    for (float x : {0.0f, 8.0f}) {
      world_.m[3][0] = x;
      task->SetWorldTransform(&world_);
    }
    task->SetFrame(2, 1200);
    EXPECT_TRUE(Draws(*task));
  }
  // The badge keys through binder 0, which shows the walk's first cell.
  const auto& badge = static_cast<Torvan::CompositeRectangleLayer&>(*showcase->layers[4]);
  EXPECT_EQ(badge.CompositeMode(), 2);
  ASSERT_NE(set_->FindTake(1), nullptr);
  TaskPtr walk = Plain(set_->FindTake(1)->layers.at(0));
  EXPECT_EQ(walk->GetTexture()->width, demo.sheet.width);
}

// ---- Trails ----

TEST_F(LayerKindsTest, TrailTasksAddARepeatedPointOnceAndDrawFromTwoPoints) {
  ILayer* layer = LoadLayer(Trail({{.color = kFrameColor, .texture = 0, .w = 8, .h = 8}}, 4), 1);
  ASSERT_NE(layer, nullptr);
  const TaskPtr task = Plain(layer);
  auto& trail = static_cast<Torvan::TrailLayer::LayerTask&>(*task).Trail();
  EXPECT_EQ(trail.Length(), 4u);
  EXPECT_EQ(trail.HalfWidth(), 3.0f);
  EXPECT_FALSE(Draws(*task));
  task->SetWorldTransform(&world_);
  task->SetWorldTransform(&world_);
  EXPECT_EQ(trail.Points().size(), 1u);
  EXPECT_FALSE(Draws(*task));
  world_.m[3][1] = 5;
  task->SetWorldTransform(&world_);
  EXPECT_EQ(trail.Points().size(), 2u);
  EXPECT_EQ(trail.Newest()->y, 5.0f);
  ASSERT_TRUE(Draws(*task));
  ExpectColorNear(LastDrawColor(), {kFrameColor4[0] * kGiven.x, kFrameColor4[1] * kGiven.y,
                                    kFrameColor4[2] * kGiven.z, kFrameColor4[3] * kGiven.w});
  EXPECT_EQ(Bound().psSamplers[0], Gfx::State().states.sampler[1]);
  EXPECT_EQ(task->Clone(), nullptr);
  EXPECT_EQ(task->GetTexture(), nullptr);
}

TEST_F(LayerKindsTest, PlainTrailsKeepFrameZerosColourAndDynamicOnesTakeEachFrames) {
  ILayer* layer = LoadLayer(Trail({{.color = 0xFFFF0000, .texture = 0, .w = 8, .h = 8},
                                   {.color = 0xFF00FF00, .texture = 1, .u = 4, .w = 16, .h = 16},
                                   {.color = 0xFFFFFFFF, .texture = kNoTexture}}),
                            3);
  ASSERT_NE(layer, nullptr);
  attachment_.extras = {-1, -1, -1};
  const TaskPtr plain = Plain(layer), dynamic = Dynamic(layer);
  EXPECT_EQ(attachment_.w, 8.0f);
  EXPECT_EQ(attachment_.extras[0], 6.0f);  // width
  EXPECT_EQ(attachment_.extras[1], 8.0f);  // length
  auto& plainTask = static_cast<Torvan::TrailLayer::LayerTask&>(*plain);
  auto& dynamicTask = static_cast<Torvan::TrailLayer::LayerTask&>(*dynamic);
  for (ILayerTask* task : {plain.get(), dynamic.get()})
    for (float y : {0.0f, 3.0f}) {
      world_.m[3][1] = y;
      task->SetWorldTransform(&world_);
    }
  plain->SetFrame(1, 100);
  dynamic->SetFrame(1, 100);
  EXPECT_EQ(plainTask.Color(), (Brel::Color4{1, 0, 0, 1}));
  EXPECT_EQ(dynamicTask.Color(), (Brel::Color4{0, 1, 0, 1}));
  // The plain task takes frame 1's rectangle (u 4 of 64 texels), the dynamic one the attachment's.
  EXPECT_FLOAT_EQ(plainTask.Trail().U0(), 4 / 64.0f);
  EXPECT_FLOAT_EQ(dynamicTask.Trail().U0(), 0.0f);
  plain->SetFrame(2, 200);
  dynamic->SetFrame(2, 200);
  EXPECT_TRUE(Draws(*plain));
  EXPECT_FALSE(Draws(*dynamic));
  plain->SetFrame(3, 300);  // past the frames
  EXPECT_FALSE(Draws(*plain));
}

TEST_F(LayerKindsTest, AShorterDynamicLengthKeepsTheStorage) {
  ILayer* layer = LoadLayer(Trail({{.texture = 0, .w = 8, .h = 8}}, 8), 1);
  ASSERT_NE(layer, nullptr);
  const TaskPtr task = Dynamic(layer);
  auto& trail = static_cast<Torvan::TrailLayer::LayerTask&>(*task).Trail();
  attachment_.extras = {10.7f, 12.9f, 0};
  task->SetWorldTransform(&world_);
  EXPECT_EQ(trail.HalfWidth(), 5.0f);
  EXPECT_EQ(trail.Length(), 12u);
  EXPECT_EQ(trail.Points().capacity(), 12u);
  attachment_.extras[1] = 3;
  world_.m[3][0] = 1;
  task->SetWorldTransform(&world_);
  EXPECT_EQ(trail.Length(), 3u);
  EXPECT_EQ(trail.Points().capacity(), 12u);
  EXPECT_EQ(trail.Points().size(), 2u);
  attachment_.extras[1] = -4;  // a negative length keeps no points drawn
  task->SetWorldTransform(&world_);
  EXPECT_EQ(trail.Length(), 0u);
  EXPECT_FALSE(Draws(*task));
}

// Released trail tasks are made again from their storage: nothing of the old task shows.
TEST_F(LayerKindsTest, TrailTasksMadeAfterReleasesStartAfresh) {
  const Torvan::Actor2DTakeData* take =
      Load({Trail({{.color = 0xFFFF0000, .texture = 1, .w = 8, .h = 8}}, 12),
            assets::WriteTrailLayer(
                {.width = 2, .length = 3, .frames = {{.color = 0x8000FF00, .texture = 0, .w = 8, .h = 8}}}),
            Trail({})},
           1);
  ASSERT_NE(take, nullptr);
  for (bool dynamic : {false, true}) {
    SCOPED_TRACE(dynamic ? "dynamic" : "plain");
    auto make = [&](std::size_t layer) {
      return dynamic ? Dynamic(take->layers[layer]) : Plain(take->layers[layer]);
    };
    TaskPtr first = make(0);
    for (float x : {0.0f, 1.0f, 2.0f}) {
      world_.m[3][0] = x;
      first->SetWorldTransform(&world_);
    }
    first->SetFrame(5, 0);  // past the frames: hidden
    first.reset();
    const TaskPtr second = make(1);
    const auto& task = static_cast<Torvan::TrailLayer::LayerTask&>(*second);
    EXPECT_TRUE(task.Trail().Points().empty());
    EXPECT_EQ(task.Trail().Length(), 3u);
    EXPECT_EQ(task.Trail().HalfWidth(), 1.0f);
    EXPECT_EQ(task.Color(), (Brel::Color4{0, 1, 0, 128 / 255.0f}));
    for (float y : {0.0f, 1.0f}) {
      world_.m[3][1] = y;
      second->SetWorldTransform(&world_);
    }
    EXPECT_TRUE(Draws(*second));
    EXPECT_FLOAT_EQ(task.Trail().U1(), 8 / 32.0f);  // over texture a, not the released task's b
    const TaskPtr empty = make(2);
    EXPECT_FALSE(Draws(*empty, 1));
  }
}

TEST_F(LayerKindsTest, ATrailLayerWithoutFramesGivesTasksThatDrawNothing) {
  ILayer* layer = LoadLayer(Trail({}), 0);
  ASSERT_NE(layer, nullptr);
  for (const TaskPtr& task : {Plain(layer), Dynamic(layer)}) {
    for (float x : {0.0f, 5.0f, 9.0f}) {
      world_.m[3][0] = x;
      task->SetWorldTransform(&world_);
    }
    task->SetFrame(0, 0);
    EXPECT_FALSE(Draws(*task, 1));
  }
}

// Tasks and layers come from pools the job thread and the game thread use at once.
TEST_F(LayerKindsTest, TasksMadeOnAnotherThreadWhileThisOneReleasesOthers) {
  const Torvan::Actor2DTakeData* take = Load(
      {Primitive(0, {Frame(0, 0)}), Primitive(1, {Frame(1, 0)}), Trail({{.texture = 0, .w = 8, .h = 8}})}, 1);
  ASSERT_NE(take, nullptr);
  constexpr int kRounds = 300;
  auto churn = [&take](std::vector<ILayerTask*>& kept) {
    const Brel::MATRIX world = Brel::MatrixIdentity();
    for (int round = 0; round < kRounds; ++round) {
      for (ILayer* layer : take->layers) kept.push_back(layer->CreateTask(&world));
      if (round % 2 == 1)
        for (int i = 0; i < 3; ++i) {
          kept.front()->Release();
          kept.erase(kept.begin());
        }
    }
  };
  std::vector<ILayerTask*> made;
  std::thread job([&] { churn(made); });
  std::vector<ILayerTask*> own;
  churn(own);
  job.join();
  // The job's tasks are released here, on this thread.
  EXPECT_EQ(made.size(), own.size());
  for (ILayerTask* task : made) {
    EXPECT_NE(task->GetLocalMatrix(&world_), nullptr);
    task->Release();
  }
  for (ILayerTask* task : own) task->Release();
}

}  // namespace
}  // namespace animation_test
