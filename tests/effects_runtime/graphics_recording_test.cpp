// The effects graphics over the recording backend: the variant and blend tables, the programs' layouts,
// the temporary pools, the draw list and what reaches the context.

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <string>
#include <vector>

#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/logger.h"
#include "effects/runtime/gpu/system_utilities.h"
#include "effects/runtime/graphics/graphics.h"
#include "support/render/recording_module.h"
#include "effects_runtime/captured_outputs.h"
#include "support/temp_folder.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
using render_test::RecordingModuleTest;

class EffectsGraphicsRecording : public RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    resources_ = std::make_unique<Ov::cGraphicsResources>();
    graphics_ = std::make_unique<Ov::sGraphics>(*resources_);
    texture_ = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 1);
    texture_->texture = render_test::FakeTexture(4, 4);
    set_.log->Clear();
  }
  void TearDown() override {
    graphics_.reset();
    resources_.reset();
    RecordingModuleTest::TearDown();
  }

  // Bytes [offset, offset + size) of the buffer as floats.
  static std::vector<float> Floats(const Halvex::CBufferBase& buffer, std::uint32_t offset,
                                   std::uint32_t count) {
    const std::vector<std::uint8_t>& bytes = vemra::gpu::RecordedContents(*buffer.gpuBuffer());
    std::vector<float> out(count);
    std::memcpy(out.data(), bytes.data() + offset, count * sizeof(float));
    return out;
  }

  std::unique_ptr<Ov::cGraphicsResources> resources_;
  std::unique_ptr<Ov::sGraphics> graphics_;
  std::shared_ptr<Halvex::CFileTexture> texture_;
};

TEST_F(EffectsGraphicsRecording, SingletonIsPublishedWhileItLives) {
  EXPECT_EQ(Ov::sGraphics::Instance(), graphics_.get());
  graphics_.reset();
  EXPECT_EQ(Ov::sGraphics::Instance(), nullptr);
}

TEST_F(EffectsGraphicsRecording, MaterialChoosesTheVariantByTheTable) {
  struct Case {
    bool textured;
    float contrast;
    float intensity;
    float uvRotBase;
    std::uint8_t variant;
  };
  const Case cases[] = {
      {false, 1.0f, 1.0f, 0.0f, 0},     {false, 0.999995f, 1.0f, 0.0f, 0}, {false, 0.9999f, 1.0f, 0.0f, 7},
      {false, 1.0f, 0.5f, 0.0f, 5},     {false, 2.0f, 0.5f, 0.0f, 7},      {false, 1.0f, 1.0f, 30.0f, 0},
      {true, 1.0f, 1.0f, 0.0f, 1},      {true, 1.0f, 1.0f, 0.000001f, 1},  {true, 1.0f, 1.0f, 0.0001f, 2},
      {true, 1.0f, 0.999999f, 0.0f, 6}, {true, 1.5f, 1.0f, 45.0f, 8},      {true, 1.0f, 2.0f, 45.0f, 6},
  };
  for (const Case& c : cases) {
    Ov::cShadeParam param;
    param.contrast = c.contrast;
    param.intensity[0] = c.intensity;
    param.uvRotBase = c.uvRotBase;
    const std::uint8_t variant = graphics_->setMaterial(1, c.textured ? texture_.get() : nullptr, &param);
    EXPECT_EQ(variant, c.variant) << "textured " << c.textured << " contrast " << c.contrast << " intensity "
                                  << c.intensity << " rotation " << c.uvRotBase;
    const Halvex::CShader* expected =
        variant <= 1 ? resources_->baseShaders[variant].get() : graphics_->shaders[variant].get();
    EXPECT_EQ(Bound().vertexShader, expected->vertexShader->data->shader->shader);
  }
}

TEST_F(EffectsGraphicsRecording, BlendModesPickPixelVariantAndBlendState) {
  constexpr int kVariant[14] = {0, 1, 0, 0, 0, 3, 4, 2, 5, 5, 5, 2, 0, 0};
  constexpr int kBlend[14] = {0, 1, 1, 2, 3, 4, 0, 6, 0, 0, 0, 0, 0, 0};
  const Halvex::CShader& shader = *graphics_->shaders[6];
  for (std::uint8_t mode = 0; mode < 14; ++mode) {
    graphics_->useShader(&shader, mode);
    EXPECT_EQ(Gfx::State().cache.blendIndex, kBlend[mode]) << "mode " << int(mode);
    EXPECT_EQ(Bound().blend, Gfx::State().states.blend[kBlend[mode]]) << "mode " << int(mode);
    EXPECT_EQ(shader.pixelShaders[mode]->blendMode, mode);
    EXPECT_EQ(Bound().pixelShader, shader.pixelShaders[mode]->data->shader->shader);
    // Modes of one pixel variant share its program, other variants have their own.
    for (std::uint8_t other = 0; other < 14; ++other)
      EXPECT_EQ(shader.pixelShaders[mode]->data == shader.pixelShaders[other]->data,
                kVariant[mode] == kVariant[other])
          << "modes " << int(mode) << " and " << int(other);
  }
}

TEST_F(EffectsGraphicsRecording, ProgramsHaveLayoutsOnlyForFormatsMatchingTheirInputs) {
  const Halvex::CInputLayout& standard = *graphics_->shaders[2]->vertexShader->inputLayout;
  ASSERT_EQ(standard.count, 32u);
  EXPECT_NE(standard.layouts[12]->layout, nullptr);
  EXPECT_EQ(standard.layouts[2]->layout, nullptr);  // NORMAL is not among its inputs
  EXPECT_EQ(standard.layouts[4]->layout, nullptr);  // no texture coordinate
  EXPECT_NE(standard.layouts[29]->layout, nullptr);
  const Halvex::CInputLayout& untextured = *resources_->baseShaders[0]->vertexShader->inputLayout;
  EXPECT_NE(untextured.layouts[4]->layout, nullptr);
  EXPECT_NE(untextured.layouts[21]->layout, nullptr);
  EXPECT_EQ(untextured.layouts[12]->layout, nullptr);
  for (std::uint32_t variant : {9u, 10u, 11u}) {
    const Halvex::CInputLayout& own = *graphics_->shaders[variant]->vertexShader->inputLayout;
    ASSERT_EQ(own.count, 1u) << variant;
    EXPECT_NE(own.layouts[0]->layout, nullptr) << variant;
  }
  // Every program and every pixel program was made.
  for (std::uint32_t variant = 2; variant < Ov::kShadingVariants; ++variant) {
    EXPECT_NE(graphics_->shaders[variant]->vertexShader->data->shader, nullptr) << variant;
    for (const auto& pixel : graphics_->shaders[variant]->pixelShaders)
      EXPECT_NE(pixel->data->shader, nullptr) << variant;
  }
}

TEST_F(EffectsGraphicsRecording, OnePixelProgramServesEveryBlendMode) {
  Halvex::ShaderDescription description = Ov::EffectProgramDescription(5);
  description.pixelPrograms = 1;
  auto shader = Halvex::CreateShader(description, resources_->standardLayouts.get());
  ASSERT_NE(shader->pixelShaders[0]->data->shader, nullptr);
  for (std::uint32_t mode = 0; mode < Halvex::kBlendModeCount; ++mode) {
    EXPECT_EQ(shader->pixelShaders[mode]->data, shader->pixelShaders[0]->data) << mode;
    EXPECT_EQ(shader->pixelShaders[mode]->blendMode, mode);
  }
}

TEST_F(EffectsGraphicsRecording, VertexPoolChainsThenMergesAtReset) {
  Ov::cTempBufferPool& pool = resources_->vertexPool;
  const Halvex::CInputLayoutData& formats = *resources_->standardLayouts;
  ASSERT_NE(Ov::MapTempVB(*resources_, 1536 * 1024 / 16, &formats, 4),
            nullptr);  // 1.5 MiB of 16-byte vertices
  Ov::UnmapTempVB(*resources_);
  ASSERT_EQ(pool.bufferCount(), 2u);
  EXPECT_EQ(pool.first->capacity, 1u << 20);
  EXPECT_EQ(pool.current->capacity, 2u << 20);
  EXPECT_EQ(pool.cursor, 1536u * 1024);
  Ov::ResetTempPool(pool);
  ASSERT_EQ(pool.bufferCount(), 1u);
  EXPECT_EQ(pool.first->capacity, 3u << 20);
  EXPECT_EQ(pool.current, pool.first);
  EXPECT_EQ(pool.cursor, 0u);
}

TEST_F(EffectsGraphicsRecording, AllocationsStepBy16AndMapDiscardThenNoOverwrite) {
  const Halvex::CInputLayoutData& formats = *resources_->standardLayouts;
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_NE(Ov::MapTempVB(*resources_, 3, &formats, 21), nullptr);  // 60 bytes, 64 taken
    Ov::UnmapTempVB(*resources_);
    // Each starts at a multiple of 16 and of the 20-byte stride: 0, 80, 160.
    EXPECT_EQ(resources_->baseVertex, 4 * i);
    EXPECT_EQ(resources_->vertexPool.cursor, 80 * i + 64);
  }
  const std::string buffer = NameOf(resources_->vertexPool.first->gpuBuffer());
  const std::vector<std::string> maps = LinesStartingWith("Map ");
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(maps[0], "Map " + buffer + " WriteDiscard");
  EXPECT_EQ(maps[1], "Map " + buffer + " WriteNoOverwrite");
  EXPECT_EQ(maps[2], "Map " + buffer + " WriteNoOverwrite");
  // One binding serves them all, the draws passing the base vertex.
  EXPECT_EQ(LinesStartingWith("SetVertexBuffer "),
            std::vector<std::string>{"SetVertexBuffer 0 " + buffer + " stride=20 offset=0"});
  EXPECT_EQ(resources_->currentLayoutIndex, 21u);
  // After the reset the first map discards again.
  Ov::ResetTempPool(resources_->vertexPool);
  set_.log->Clear();
  ASSERT_NE(Ov::MapTempVB(*resources_, 1, &formats, 4), nullptr);
  Ov::UnmapTempVB(*resources_);
  EXPECT_EQ(LinesStartingWith("Map "), std::vector<std::string>{"Map " + buffer + " WriteDiscard"});
}

// The pool rounds starts and finds first vertices by multiplying with reciprocals of the last stride and
// its step: every start and first vertex must be where dividing puts them, with strides changing between
// allocations, and a stride other than the last one's divides.
TEST_F(EffectsGraphicsRecording, AllocationsOfMixedStridesStartWhereDividingPutsThem) {
  Ov::cTempBufferPool& pool = resources_->vertexPool;
  const std::uint32_t strides[] = {20, 20, 28, 36, 12, 16, 0, 44, 1, 24, 52, 20, 7, 240, 28};
  std::uint64_t expected = 0;
  for (int round = 0; round < 40; ++round) {
    for (std::uint32_t unit : strides) {
      const std::uint64_t size = 13 + 37 * std::uint64_t(round) + unit * 3;
      const std::uint64_t step = unit == 0 ? 16 : std::lcm(std::uint64_t(16), std::uint64_t(unit));
      const std::uint64_t start = (expected + step - 1) / step * step;
      std::uint32_t units = 12345;
      const Ov::cTempBufferPool::Allocation allocation = pool.allocate(size, unit, &units);
      ASSERT_EQ(allocation.buffer, pool.first) << "round " << round << " stride " << unit;
      ASSERT_EQ(allocation.offset, start) << "round " << round << " stride " << unit;
      if (unit != 0) ASSERT_EQ(units, start / unit) << "round " << round << " stride " << unit;
      expected = start + (size + 15) / 16 * 16;
      for (std::uint32_t divisor : {unit, 20u, 36u}) {
        if (divisor == 0) continue;
        std::uint32_t rest = 0;
        ASSERT_EQ(pool.unitsIn(allocation.offset, divisor, rest), allocation.offset / divisor) << divisor;
        ASSERT_EQ(rest, allocation.offset % divisor) << divisor;
      }
    }
  }
  // Offsets near the top of 32 bits, as a merged pool of several frames may reach.
  pool.allocate(16, 28);
  for (std::uint32_t offset : {0xFFFFFFF0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFCu}) {
    std::uint32_t rest = 0;
    EXPECT_EQ(pool.unitsIn(offset, 28, rest), offset / 28) << offset;
    EXPECT_EQ(rest, offset % 28) << offset;
  }
}

TEST_F(EffectsGraphicsRecording, LineListIndicesOfFivePoints) {
  EXPECT_EQ(Ov::MapLineListIndices(*resources_, 5), 8u);
  const std::vector<std::uint8_t>& bytes =
      vemra::gpu::RecordedContents(*resources_->indexPool.first->gpuBuffer());
  std::uint16_t indices[8];
  std::memcpy(indices, bytes.data(), sizeof indices);
  EXPECT_EQ(std::vector<std::uint16_t>(indices, indices + 8),
            (std::vector<std::uint16_t>{0, 1, 1, 2, 2, 3, 3, 4}));
  EXPECT_EQ(Bound().indexBuffer.buffer.get(), resources_->indexPool.first->gpuBuffer());
  EXPECT_EQ(LinesStartingWith("Unmap ").size(), 1u);
  EXPECT_EQ(Ov::MapLineListIndices(*resources_, 1), 0u);
}

TEST_F(EffectsGraphicsRecording, SharedIndexBuffersAreMadeOncePerKeyAndLetGoWhenNoOneHoldsThem) {
  Ov::cSharedIndexBuffers& cache = resources_->sharedIndices;
  int builds = 0;
  auto build = [&builds] {
    ++builds;
    return std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3};
  };
  Ov::cSharedIndexBuffers::Buffer first = cache.get(7, build);
  ASSERT_TRUE(first && first->buffer);
  EXPECT_EQ(cache.get(7, build), first);
  EXPECT_EQ(builds, 1);
  const std::vector<std::uint8_t>& bytes = vemra::gpu::RecordedContents(*first->gpuBuffer());
  ASSERT_EQ(bytes.size(), 12u);
  std::uint16_t indices[6];
  std::memcpy(indices, bytes.data(), sizeof indices);
  EXPECT_EQ(std::vector<std::uint16_t>(indices, indices + 6), build());
  builds = 0;

  // Another key gets its own buffer; one held only by the cache goes when the next is made.
  Ov::cSharedIndexBuffers::Buffer second = cache.get(8, build);
  EXPECT_NE(second, first);
  EXPECT_EQ(cache.size(), 2u);
  second.reset();
  std::weak_ptr<Halvex::CImmutableBuffer> dropped = cache.get(8, build);
  EXPECT_EQ(builds, 1);
  cache.get(9, build);
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(cache.size(), 2u);  // 7, still held, and 9
  EXPECT_EQ(cache.get(7, build), first);
  EXPECT_EQ(builds, 2);
}

TEST_F(EffectsGraphicsRecording, OversizedRequestsAreRefusedAndTheirDrawSkipped) {
  const Halvex::CInputLayoutData& formats = *resources_->standardLayouts;
  graphics_->setMaterial(0, nullptr, nullptr);
  // Above 16 MiB, and a count whose byte size passes 32 bits.
  for (std::uint32_t count : {16u * 1024 * 1024 / 16 + 1, 0x20000000u}) {
    set_.log->Clear();
    EXPECT_EQ(Ov::MapTempVB(*resources_, count, &formats, 4), nullptr) << count;
    Ov::UnmapTempVB(*resources_);
    graphics_->drawVertices(count, 2);
    EXPECT_TRUE(LinesStartingWith("Map ").empty()) << count;
    EXPECT_TRUE(LinesStartingWith("Draw").empty()) << count;
  }
  EXPECT_EQ(Ov::MapTempIB(*resources_, 0x80000001u), nullptr);
  EXPECT_EQ(resources_->vertexPool.bufferCount(), 1u);
  EXPECT_EQ(resources_->indexPool.bufferCount(), 1u);
}

TEST_F(EffectsGraphicsRecording, DrawBindsTheCurrentFormatsLayoutOrNothing) {
  const Halvex::CInputLayoutData& formats = *resources_->standardLayouts;
  graphics_->setMaterial3(0, nullptr, nullptr, nullptr, 10);
  ASSERT_NE(Ov::MapTempVB(*resources_, 4, &formats, 12),
            nullptr);  // a standard format, past the one-entry set
  Ov::UnmapTempVB(*resources_);
  set_.log->Clear();
  graphics_->draw(6, 2);
  EXPECT_TRUE(Log().empty());

  // The unmap of the vertices waits for the draw; the draw passes where they start in the bound buffer.
  const Halvex::CInputLayoutData& set2 = *graphics_->layoutSets[2];
  ASSERT_NE(Ov::MapTempVB(*resources_, 4, &set2, 0), nullptr);
  Ov::UnmapTempVB(*resources_);
  graphics_->bindQuadIndices();
  const std::uint32_t base = resources_->baseVertex;
  EXPECT_GT(base, 0u);
  EXPECT_EQ(Bound().vertexBuffers[0].offset + base * set2.stride(0),
            resources_->vertexPool.cursor - 16 * ((4 * set2.stride(0) + 15) / 16));
  set_.log->Clear();
  graphics_->draw(6, 2);
  const std::string layout =
      NameOf(graphics_->shaders[10]->vertexShader->inputLayout->layouts[0]->layout.get());
  const std::string pool = NameOf(resources_->vertexPool.first->gpuBuffer());
  EXPECT_EQ(Log(), (std::vector<std::string>{"SetInputLayout " + layout, "SetPrimitiveTopology 4",
                                             "Unmap " + pool, "DrawIndexed 6 0 " + std::to_string(base)}));
  set_.log->Clear();
  graphics_->drawVertices(4, 3);
  EXPECT_EQ(Log(), (std::vector<std::string>{"SetPrimitiveTopology 5", "Draw 4 " + std::to_string(base)}));
  set_.log->Clear();
  graphics_->drawVertices(4, 5);  // no such primitive kind
  EXPECT_TRUE(Log().empty());
  // Neither an unknown variant nor an unknown blend mode leaves a program to draw with.
  for (auto [variant, mode] : {std::pair{12, 0}, std::pair{10, 14}}) {
    graphics_->setMaterial3(std::uint8_t(mode), nullptr, nullptr, nullptr, std::uint8_t(variant));
    set_.log->Clear();
    graphics_->draw(6, 2);
    EXPECT_TRUE(LinesStartingWith("Draw").empty()) << variant << " " << mode;
  }
}

TEST_F(EffectsGraphicsRecording, RepeatedMaterialBindsNothing) {
  Ov::cShadeParam param;
  param.intensity[1] = 0.5f;
  EXPECT_EQ(graphics_->setMaterial(2, texture_.get(), &param), 6);
  EXPECT_FALSE(Log().empty());
  set_.log->Clear();
  EXPECT_EQ(graphics_->setMaterial(2, texture_.get(), &param), 6);
  EXPECT_TRUE(Log().empty());
  // What another draw bound in between is bound back, and only that.
  const int otherBlend = Halvex::kBlendModes[2].blendState == 0 ? 1 : 0;
  Gfx::SetBlendState(otherBlend);
  set_.log->Clear();
  graphics_->setMaterial(2, texture_.get(), &param);
  EXPECT_EQ(LinesStartingWith("SetBlendState ").size(), 1u);
  EXPECT_EQ(Log().size(), 1u);
  graphics_->setMaterial(2, nullptr, nullptr);
  set_.log->Clear();
  graphics_->setMaterial(2, texture_.get(), &param);
  EXPECT_EQ(LinesStartingWith("SetVertexShader ").size(), 1u);
  EXPECT_EQ(LinesStartingWith("SetPixelShader ").size(), 1u);
  Gfx::ResetStateCache();
  set_.log->Clear();
  graphics_->setMaterial(2, texture_.get(), &param);
  EXPECT_EQ(LinesStartingWith("SetVertexShader ").size(), 1u);
  EXPECT_EQ(LinesStartingWith("SetPixelShader ").size(), 1u);
  EXPECT_EQ(LinesStartingWith("SetBlendState ").size(), 1u);
  graphics_->setMaterial3(1, texture_.get(), nullptr, nullptr, 9);
  set_.log->Clear();
  graphics_->setMaterial3(1, texture_.get(), nullptr, nullptr, 9);
  EXPECT_TRUE(Log().empty());
}

TEST_F(EffectsGraphicsRecording, Material3FallsBackToOverrideThenDefaultTextures) {
  auto overrideBase = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 0);
  overrideBase->texture = render_test::FakeTexture(2, 2);
  graphics_->defaultTextures[1]->texture = render_test::FakeTexture(2, 2);
  graphics_->overrideTextures[0] = overrideBase.get();
  graphics_->setMaterial3(0, texture_.get(), nullptr, nullptr, 11);
  EXPECT_EQ(Bound().psResources[0], texture_->texture->view);
  EXPECT_EQ(Bound().psResources[1], overrideBase->texture->view);
  EXPECT_EQ(Bound().psResources[2], graphics_->defaultTextures[1]->texture->view);
  EXPECT_EQ(Bound().psSamplers[1], Gfx::State().states.sampler[0]);  // the override's sampler index
  EXPECT_EQ(Bound().psSamplers[2], Gfx::State().states.sampler[1]);
  // Without a texture in the default either, the slot gets a null view.
  graphics_->overrideTextures[0] = nullptr;
  graphics_->setMaterial3(0, texture_.get(), nullptr, nullptr, 11);
  EXPECT_EQ(Bound().psResources[1], nullptr);
}

TEST_F(EffectsGraphicsRecording, ConstantsLandAtTheirOffsets) {
  Ov::sCamera cameras;  // no current camera: the view-projection is the identity
  Ov::cShadeParam param{{0.25f, 0.5f, 0.75f}, 2.0f, 0.1f, 0.2f, 90.0f, 180.0f, 45.0f};
  graphics_->setShaderConstants(10, false, &param);
  const Halvex::CConstantBuffer& flow = *graphics_->constantBuffers[4];
  EXPECT_EQ(Floats(flow, 0, 4), (std::vector<float>{1, 0, 0, 0}));
  const std::vector<float> fields = Floats(flow, 64, 9);
  EXPECT_EQ(std::vector<float>(fields.begin(), fields.begin() + 6),
            (std::vector<float>{0.25f, 0.5f, 0.75f, 2.0f, 0.1f, 0.2f}));
  EXPECT_FLOAT_EQ(fields[6], 90.0f * Ov::kDegToRad);
  EXPECT_FLOAT_EQ(fields[7], 180.0f * Ov::kDegToRad);
  EXPECT_FLOAT_EQ(fields[8], 45.0f * Ov::kDegToRad);
  EXPECT_EQ(Bound().vsConstantBuffers[0].get(), flow.gpuBuffer());
  EXPECT_EQ(Bound().psConstantBuffers[0].get(), flow.gpuBuffer());
  // The same constants again, still bound: nothing to send. Changed while bound: rewritten, not bound
  // again.
  set_.log->Clear();
  graphics_->setShaderConstants(11, false, &param);
  EXPECT_TRUE(Log().empty());
  Ov::cShadeParam changed = param;
  changed.flowAmplitude = 0.3f;
  graphics_->setShaderConstants(11, false, &changed);
  const std::string name = NameOf(flow.gpuBuffer());
  EXPECT_EQ(Log(), (std::vector<std::string>{"Map " + name + " WriteDiscard", "Unmap " + name}));
  EXPECT_FLOAT_EQ(Floats(flow, 64 + 5 * 4, 1)[0], 0.3f);
  graphics_->setShaderConstants(11, false, &param);

  graphics_->setShaderConstants(7, false, &param);
  EXPECT_EQ(Floats(*graphics_->constantBuffers[2], 64, 5),
            (std::vector<float>{0.25f, 0.5f, 0.75f, 2.0f, 90.0f * Ov::kDegToRad}));
  graphics_->setShaderConstants(9, false, &param);
  EXPECT_EQ(Floats(*graphics_->constantBuffers[3], 76, 4),
            (std::vector<float>{2.0f, 0.1f, 90.0f * Ov::kDegToRad, 180.0f * Ov::kDegToRad}));
  graphics_->setShaderConstants(2, false, &param);
  EXPECT_EQ(Floats(*graphics_->constantBuffers[0], 64, 1), std::vector<float>{90.0f * Ov::kDegToRad});
  graphics_->setShaderConstants(1, true, &param);
  EXPECT_EQ(Floats(*resources_->baseConstants, 64, 4), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(Floats(*resources_->baseConstants, 0, 16),
            std::vector<float>(&cameras.getViewProj(true).m[0][0], &cameras.getViewProj(true).m[0][0] + 16));
  // Unchanged constants of a buffer that is no longer bound are bound again, not rewritten.
  set_.log->Clear();
  graphics_->setShaderConstants(10, false, &param);
  const std::vector<std::string> rebound = Log();
  EXPECT_EQ(std::count_if(rebound.begin(), rebound.end(),
                          [](const std::string& line) { return line.rfind("Map ", 0) == 0; }),
            0);
  EXPECT_EQ(Bound().vsConstantBuffers[0].get(), flow.gpuBuffer());
  EXPECT_EQ(Bound().psConstantBuffers[0].get(), flow.gpuBuffer());
  EXPECT_EQ(Floats(flow, 64, 6), (std::vector<float>{0.25f, 0.5f, 0.75f, 2.0f, 0.1f, 0.2f}));
  // Variants 3 and 4 have no constants.
  set_.log->Clear();
  graphics_->setShaderConstants(3, false, &param);
  graphics_->setShaderConstants(4, false, &param);
  EXPECT_TRUE(Log().empty());
}

TEST_F(EffectsGraphicsRecording, StaticBufferBindsFormatFour) {
  Ov::BindStaticVB(*resources_, *resources_->staticVertexBuffer);
  EXPECT_EQ(Bound().vertexBuffers[0].buffer.get(), resources_->staticVertexBuffer->gpuBuffer());
  EXPECT_EQ(Bound().vertexBuffers[0].stride, 16u);
  EXPECT_EQ(resources_->currentLayoutIndex, 4u);
  EXPECT_EQ(Floats(*resources_->staticVertexBuffer, 0, 8), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST_F(EffectsGraphicsRecording, QuadIndicesRunOverEveryQuad) {
  const std::vector<std::uint8_t>& bytes =
      vemra::gpu::RecordedContents(*graphics_->quadIndexBuffer->gpuBuffer());
  ASSERT_EQ(bytes.size(), 196596u);
  auto index = [&](std::size_t i) {
    std::uint16_t value;
    std::memcpy(&value, bytes.data() + 2 * i, 2);
    return value;
  };
  const std::size_t last = 16382 * 6;
  EXPECT_EQ((std::vector<int>{index(0), index(1), index(2), index(3), index(4), index(5), index(6)}),
            (std::vector<int>{0, 1, 3, 1, 2, 3, 4}));
  EXPECT_EQ((std::vector<int>{index(last), index(last + 2), index(last + 4), index(last + 5)}),
            (std::vector<int>{65528, 65531, 65530, 65531}));
}

TEST_F(EffectsGraphicsRecording, ScreenPictureCopiesOncePerGroupDraw) {
  Halvex::CFileTexture* picture = graphics_->screenPicture.picture();
  ASSERT_NE(picture->texture, nullptr);
  EXPECT_EQ(picture->texture->width, kWidth);
  EXPECT_EQ(picture->texture->height, kHeight);
  EXPECT_EQ(picture->texture->texture->Desc().format, Gfx::State().backBuffer->texture->Desc().format);
  EXPECT_EQ(graphics_->screenPicture.picture(), picture);
  EXPECT_EQ(LinesStartingWith("CopyResource ").size(), 1u);
  graphics_->screenPicture.beginGroupDraw();
  graphics_->screenPicture.picture();
  EXPECT_EQ(LinesStartingWith("CopyResource ").size(), 2u);
  EXPECT_EQ(LinesStartingWith("CreateTexture2D ").size(), 1u);
}

// Stand-in for an effect task's draw callback.
struct Drawn : Ov::Object {
  void draw() { order.push_back(id); }
  int id = 0;
  static inline std::vector<int> order;
};

TEST_F(EffectsGraphicsRecording, DrawListOverflowsAtEntry2049AndDrainsInOrder) {
  vemra::testing::TempFolder folder;
  const std::string base = folder / "effects";
  effects_test::Outputs outputs;
  Ov::sLogger logger(base.c_str());
  std::vector<Drawn> objects(2050);
  for (int i = 0; i < 2050; ++i) {
    objects[i].id = i;
    graphics_->drawHook(0, std::uint16_t(i % 2 == 0 ? 5 : 3), 1u, static_cast<Ov::DrawFunction>(&Drawn::draw),
                        &objects[i]);
  }
  EXPECT_EQ(graphics_->drawList.count, 2050);
  std::size_t overflows = 0;
  for (const std::string& line : outputs.debug())
    overflows += line.find("cDrawList::add: Overflow") != std::string::npos;
  EXPECT_EQ(overflows, 2u);
  EXPECT_EQ(graphics_->drawList.entries[2047].object, &objects[2047]);
  EXPECT_EQ(graphics_->drawList.entries[2047].key, 3u * 2048 + 2047);
  Drawn::order.clear();
  graphics_->drawList.drain();
  ASSERT_EQ(Drawn::order.size(), 2048u);
  EXPECT_EQ(Drawn::order[0], 1);  // order 3 first, by arrival
  EXPECT_EQ(Drawn::order[1023], 2047);
  EXPECT_EQ(Drawn::order[1024], 0);
  EXPECT_EQ(graphics_->drawList.count, 0);
  EXPECT_EQ(graphics_->drawList.entries[0].object, nullptr);
}

TEST(EffectsVertexFormats, StridesAndElementTables) {
  auto standard = Ov::CreateStandardLayouts();
  ASSERT_EQ(standard->count, 32u);
  EXPECT_EQ(standard->stride(4), 16u);
  EXPECT_EQ(standard->stride(12), 24u);
  EXPECT_EQ(standard->stride(21), 20u);
  EXPECT_EQ(standard->stride(29), 28u);
  EXPECT_EQ(standard->stride(3), 48u);       // position, normal, tangent, binormal
  EXPECT_EQ(standard->strides[16][1], 12u);  // position in slot 1
  EXPECT_EQ(standard->tables[2].count, 2u);  // position and normal, the placeholders left out
  const Brel::InputElementRecord& uv = standard->tables[29].elements[2];
  EXPECT_EQ(uv.offset, 20);
  EXPECT_EQ(uv.semantic, Brel::kSemanticTexcoord);
  EXPECT_EQ(standard->tables[29].elements[0].format, Brel::kInputFloat4);

  const std::uint32_t strides[6] = {28, 32, 40, 36, 44, 44};
  for (std::uint32_t set = 0; set < 6; ++set)
    EXPECT_EQ(Ov::CreateEngineLayouts(set)->stride(0), strides[set]) << set;
  EXPECT_EQ(Ov::CreateEngineLayouts(6), nullptr);
  const auto setFive = Ov::CreateEngineLayouts(5);
  const Halvex::VertexFormatTable& five = setFive->tables[0];
  ASSERT_EQ(five.count, 5u);
  EXPECT_EQ(five.elements[3].semanticIndex, 1);
  EXPECT_EQ(five.elements[3].format, Brel::kInputFloat3);
  EXPECT_EQ(five.elements[4].semanticIndex, 2);
  EXPECT_EQ(five.elements[4].offset, 36);
}

TEST(EffectsSystemUtilities, TicksAndScopedMutex) {
  EXPECT_EQ(Ov::TicksToSeconds(Ov::GetPerformanceFrequency()), 1.0);
  std::recursive_mutex mutex;
  mutex.lock();
  { Ov::cScopedMutex release(&mutex); }
  std::thread other([&] {
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
  });
  other.join();
}

TEST(EffectsFileTexture, SamplerIndexFollowsTheFlag) {
  EXPECT_EQ(Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 9)->samplerIndex, 1u);
  EXPECT_EQ(Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 0)->samplerIndex, 0u);
}

}  // namespace
