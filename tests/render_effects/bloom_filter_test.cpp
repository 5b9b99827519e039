// The bloom filter over the recording backend: level targets, constant blocks, the calls of one pass
// sequence and the cases that draw nothing.

#include "render/script/bloom_filter.h"
#include "render/script/script_render_target.h"
#include "support/render/graphics_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <sstream>

namespace {

namespace Gfx = Brel::D3D11Graphics;
namespace gpu = vemra::gpu;

class BloomFilterTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    ASSERT_EQ(RunMain("slot <- torvan.graphics.CreateCommandSlot(\"front\")\n"
                      "source <- torvan.RenderTarget()\n source.Create(1280, 720)\n"
                      "bloom <- torvan.Filter()\n bloom.ConnectRenderSlot(slot, 0)"),
              "");
  }
  Torvan::Filter& Bloom() { return *Native<Torvan::Filter>("bloom"); }
  // Runs the slot with the back buffer current and a fresh log.
  void RunSlot() {
    Gfx::SetRenderTarget(Gfx::State().backBuffer.get());
    set_.log->Clear();
    ASSERT_EQ(RunMain("slot.Execute()"), "");
  }
  // The floats a constant block holds; NaNs, with a failure, when it is missing or of another size.
  template <std::size_t N>
  static std::array<float, N> Floats(const std::shared_ptr<gpu::Buffer>& block) {
    std::array<float, N> floats;
    floats.fill(std::nanf(""));
    if (block == nullptr || gpu::RecordedContents(*block).size() != sizeof floats) {
      ADD_FAILURE() << "no block of " << sizeof floats << " bytes";
      return floats;
    }
    std::memcpy(floats.data(), gpu::RecordedContents(*block).data(), sizeof floats);
    return floats;
  }
};

TEST_F(BloomFilterTest, LevelTargetsKeepTheSourceAspectAndStopAtThreeLevels) {
  struct Case {
    int levels;
    int made;  // level targets made, in pairs
  };
  for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{5, 3}}) {
    SCOPED_TRACE(c.levels);
    ASSERT_EQ(RunMain("bloom = torvan.Filter()\n bloom.InitBloom(source, 320, " + std::to_string(c.levels) +
                      ", 4.0, 1.0, 1.0, 0.5)"),
              "");
    const int widths[] = {320, 160, 80}, heights[] = {180, 90, 45};
    for (int i = 0; i < Torvan::kBloomMaxLevels; ++i) {
      for (int pair = 0; pair < 2; ++pair) {
        const auto& target = Bloom().levelTargets[2 * i + pair];
        ASSERT_EQ(target != nullptr, i < c.made) << "level " << i;
        if (!target) continue;
        EXPECT_EQ(target->width, widths[i]);
        EXPECT_EQ(target->height, heights[i]);
      }
    }
    EXPECT_EQ(Bloom().source, Native<Torvan::RenderTarget>("source")->target);
  }
}

TEST_F(BloomFilterTest, ConstantBlocks) {
  for (float spread : {1.0f, 4.0f, 30.0f}) {
    const Torvan::BloomWeights weights = Torvan::MakeBloomWeights(spread);
    EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0f), 0.5f, 1e-6f) << spread;
    // Weight k belongs to the taps at k + 0.5 texels: g(0) / g(1) = exp(0.5 (9 - 1) / spread).
    EXPECT_NEAR(weights[0] / weights[1], std::exp(4.0f / spread), 1e-3f) << spread;
  }
  for (float spread : {0.0f, -3.0f, std::nanf(""), 1e-3f}) {
    const Torvan::BloomWeights weights = Torvan::MakeBloomWeights(spread);
    EXPECT_EQ(weights, (Torvan::BloomWeights{0.5f, 0, 0, 0, 0, 0, 0, 0})) << spread;
  }
  struct Threshold {
    float threshold, scale;
  };
  for (const Threshold& t : {Threshold{0.0f, 1.0f}, Threshold{0.5f, 2.0f}, Threshold{0.6f, 2.5f},
                             Threshold{0.995f, 1.0f}, Threshold{1.5f, 1.0f}}) {
    SCOPED_TRACE(t.threshold);
    const Torvan::BrightPassBlock block = Torvan::MakeBrightPassBlock(t.threshold, 0.25f);
    EXPECT_FLOAT_EQ(block[0], t.threshold);
    EXPECT_FLOAT_EQ(block[1], t.scale);
    EXPECT_FLOAT_EQ(block[2], 0.25f);
    EXPECT_FLOAT_EQ(block[3], 0.0f);
  }
  const Torvan::BloomWeights weights = Torvan::MakeBloomWeights(4.0f);
  const Torvan::BlurBlock horizontal = Torvan::MakeBlurBlock(weights, true, 160, 90);
  EXPECT_TRUE(std::equal(weights.begin(), weights.end(), horizontal.begin()));
  EXPECT_FLOAT_EQ(horizontal[8], 8.0f / 160);
  EXPECT_FLOAT_EQ(horizontal[9], 0);
  EXPECT_FLOAT_EQ(horizontal[10], 0.5f / 160);
  EXPECT_FLOAT_EQ(horizontal[11], 0);
}

TEST_F(BloomFilterTest, BlocksAreWrittenOnceAndFramesOnlyBindThem) {
  const Torvan::BloomWeights weights = Torvan::MakeBloomWeights(4.0f);
  for (int levels = 1; levels <= 3; ++levels) {
    SCOPED_TRACE(levels);
    ASSERT_EQ(RunMain("bloom.InitBloom(source, 320, " + std::to_string(levels) + ", 4.0, 0.75, 1.0, 0.5)"),
              "");
    EXPECT_EQ(Floats<4>(Bloom().brightBlock), Torvan::MakeBrightPassBlock(0.5f, 1.0f));
    EXPECT_EQ(Floats<4>(Bloom().composeBlock), (std::array<float, 4>{0.75f, 0, 0, 0}));
    for (int i = 0; i < Torvan::kBloomMaxLevels; ++i) {
      SCOPED_TRACE(i);
      if (i >= levels) {
        EXPECT_EQ(Bloom().blurBlocks[2 * i], nullptr);
        continue;
      }
      const float width = float(320 >> i), height = float(180 >> i);
      EXPECT_EQ(Floats<12>(Bloom().blurBlocks[2 * i]), Torvan::MakeBlurBlock(weights, true, width, height));
      EXPECT_EQ(Floats<12>(Bloom().blurBlocks[2 * i + 1]),
                Torvan::MakeBlurBlock(weights, false, width, height));
    }
    for (int frame = 0; frame < 2; ++frame) {
      RunSlot();
      EXPECT_EQ(Count("Draw 4 0"), std::size_t(3 * levels + 1));
      EXPECT_EQ(Count("Map "), 0u);
    }
  }
  const gpu::VertexBufferBinding& quad = Bound().vertexBuffers[0];
  ASSERT_NE(quad.buffer, nullptr);
  EXPECT_EQ(quad.stride, 20u);
  EXPECT_EQ(quad.offset, 0u);
  const std::vector<std::uint8_t>& bytes = gpu::RecordedContents(*quad.buffer);
  ASSERT_EQ(bytes.size(), 80u);
  const float corners[20] = {-1, 1, 0.5f, 0, 0, 1, 1, 0.5f, 1, 0, -1, -1, 0.5f, 0, 1, 1, -1, 0.5f, 1, 1};
  EXPECT_EQ(std::memcmp(bytes.data(), corners, sizeof corners), 0);
}

TEST_F(BloomFilterTest, OnePassSequenceBindsThroughTheCacheAndRestoresBlendAndSamplers) {
  ASSERT_EQ(RunMain("bloom.InitBloom(source, 320, 1, 4.0, 0.75, 1.0, 0.5)"), "");
  const Gfx::Module& m = Gfx::State();
  Gfx::SetBlendState(4);
  for (std::uint32_t slot : {0u, 1u, 2u}) Gfx::SetSampler(slot, m.states.sampler[slot == 2 ? 4 : slot + 1]);
  RunSlot();

  const auto name = [&](const auto& object) { return NameOf(object.get()); };
  const Brel::D3D11RenderTarget& a = *Bloom().levelTargets[0];
  const Brel::D3D11RenderTarget& b = *Bloom().levelTargets[1];
  const Brel::D3D11RenderTarget& back = *m.backBuffer;
  const std::string source = name(Bloom().source->view);
  const std::string brightBlock = name(Bloom().brightBlock);
  const std::string horizontalBlock = name(Bloom().blurBlocks[0]);
  const std::string verticalBlock = name(Bloom().blurBlocks[1]);
  const std::string composeBlock = name(Bloom().composeBlock);
  const std::string quad = name(Bound().vertexBuffers[0].buffer);
  const std::string levelViewport = "SetViewport 0 0 320 180 0 1";
  const auto targets = [&](const Brel::D3D11RenderTarget& t, const Brel::D3D11DepthStencil& depth) {
    return "SetRenderTargets " + name(t.rtv) + " " + name(depth.dsv);
  };
  const std::vector<std::string> expected = {
      // Bright pass.
      "SetBlendState " + name(m.states.blend[1]), "SetPSSampler 0 " + name(m.states.sampler[3]),
      "SetInputLayout " + name(m.shaders.Layout(Brel::BuiltinInputLayout::PositionUv)->layout),
      "SetVertexBuffer 0 " + quad + " stride=20 offset=0", "SetPrimitiveTopology 5",
      "SetVertexShader " + name(m.shaders.Vertex(Brel::BuiltinVertexShader::ClipPassthrough)->shader),
      "SetPixelShader " + name(m.shaders.Pixel(Brel::BuiltinPixelKind::BrightPass)->shader),
      "SetPSConstantBuffer 0 " + brightBlock, levelViewport, targets(a, *a.depthStencil),
      "SetPSShaderResource 0 " + source, "Draw 4 0",
      // Horizontal blur into B.
      "SetBlendState " + name(m.states.blend[0]), "SetPSSampler 0 " + name(m.states.sampler[5]),
      "SetVertexShader " + name(m.shaders.Vertex(Brel::BuiltinVertexShader::BlurTaps)->shader),
      "SetPixelShader " + name(m.shaders.Pixel(Brel::BuiltinPixelKind::Blur)->shader),
      "SetVSConstantBuffer 0 " + horizontalBlock, "SetPSConstantBuffer 0 " + horizontalBlock, levelViewport,
      targets(b, *b.depthStencil), "SetPSShaderResource 0 " + name(a.view), "Draw 4 0",
      // Vertical blur back into A, which slot 0 still samples: it is emptied before A is bound.
      "SetVSConstantBuffer 0 " + verticalBlock, "SetPSConstantBuffer 0 " + verticalBlock,
      "SetPSShaderResource 0 null", levelViewport, targets(a, *a.depthStencil),
      "SetPSShaderResource 0 " + name(b.view), "Draw 4 0",
      // Compose onto the back buffer.
      "SetViewport 0 0 64 48 0 1", targets(back, *m.depthStencil),
      "SetPSSampler 0 " + name(m.states.sampler[3]),
      "SetVertexShader " + name(m.shaders.Vertex(Brel::BuiltinVertexShader::ClipPassthrough)->shader),
      "SetPixelShader " + name(m.shaders.Pixel(Brel::BuiltinPixelKind::BloomCompose1)->shader),
      "SetPSShaderResource 0 " + source, "SetPSShaderResource 1 " + name(a.view),
      "SetPSSampler 1 " + name(m.states.sampler[3]), "SetPSConstantBuffer 0 " + composeBlock, "Draw 4 0",
      // Put back.
      "SetPSShaderResource 0 null", "SetPSShaderResource 1 null", "SetBlendState " + name(m.states.blend[4]),
      "SetPSSampler 0 " + name(m.states.sampler[1]), "SetPSSampler 1 " + name(m.states.sampler[2])};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(m.currentRenderTarget, &back);
  EXPECT_EQ(m.cache.blendIndex, 4);
  EXPECT_EQ(Bound().psSamplers[2], m.states.sampler[4]);  // one level: slot 2 was never touched
}

// Binding a target while a texture slot holds it would have a pass read what it writes.
TEST_F(BloomFilterTest, NoTargetIsBoundWhileATextureSlotHoldsIt) {
  for (int levels = 1; levels <= 3; ++levels) {
    SCOPED_TRACE(levels);
    ASSERT_EQ(RunMain("bloom.InitBloom(source, 320, " + std::to_string(levels) + ", 4.0, 0.75, 1.0, 0.5)"),
              "");
    std::map<std::string, std::string> viewOfTarget;
    for (const auto& target : Bloom().levelTargets)
      if (target) viewOfTarget[NameOf(target->rtv.get())] = NameOf(target->view.get());
    for (int frame = 0; frame < 2; ++frame) {
      std::array<std::string, 4> slots;
      for (std::uint32_t slot = 0; slot < slots.size(); ++slot)
        slots[slot] = NameOf(Bound().psResources[slot].get());
      RunSlot();
      std::string target;  // the view of the current level target, if one is current
      for (const std::string& line : Log()) {
        std::istringstream words(line);
        std::string call, first, second;
        words >> call >> first >> second;
        if (call == "SetRenderTargets") {
          target = viewOfTarget.count(first) ? viewOfTarget[first] : "";
        } else if (call == "SetPSShaderResource" && std::stoul(first) < slots.size()) {
          slots[std::stoul(first)] = second;
        } else {
          continue;
        }
        EXPECT_TRUE(target.empty() || std::find(slots.begin(), slots.end(), target) == slots.end())
            << "frame " << frame << ", at " << line;
      }
    }
  }
}

TEST_F(BloomFilterTest, StateTheCacheDoesNotKnowIsReadFromTheContextAndPutBack) {
  ASSERT_EQ(RunMain("bloom.InitBloom(source, 320, 2, 4.0, 0.75, 1.0, 0.5)"), "");
  const Gfx::Module& m = Gfx::State();
  Gfx::SetBlendState(6);
  Gfx::SetSampler(2, m.states.sampler[0]);
  Gfx::ResetStateCache();
  RunSlot();
  EXPECT_EQ(Bound().blend, m.states.blend[6]);
  EXPECT_EQ(m.cache.blendIndex, -1);
  EXPECT_EQ(Bound().psSamplers[2], m.states.sampler[0]);
  for (std::uint32_t slot = 0; slot <= 2; ++slot) EXPECT_EQ(Bound().psResources[slot], nullptr) << slot;
}

TEST_F(BloomFilterTest, DrawsNothingAndChangesNothingWithoutWhatItNeeds) {
  struct Case {
    const char* script;  // run after a working InitBloom
    bool draws;
  };
  const Case cases[] = {
      {"", true},
      {"bloom = torvan.Filter(); bloom.ConnectRenderSlot(slot, 0)", false},  // never initialised
      {"bloom.InitBloom(torvan.RenderTarget(), 320, 3, 4.0, 1.0, 1.0, 0.5)", false},
      {"bloom.InitBloom(source, 320, 0, 4.0, 1.0, 1.0, 0.5)", false},
      {"bloom.InitBloom(source, 0, 1, 4.0, 1.0, 1.0, 0.5)", false},
      {"bloom.InitBloom(source, 2, 3, 4.0, 1.0, 1.0, 0.5)", false},  // the third level has no pixels
      {"bloom.InitBloom(source, 20000, 1, 4.0, 1.0, 1.0, 0.5)", false},
      {"bloom.InitBloom(3, 320, 0, 4.0, 1.0, 1.0, 0.5)", true},  // not a RenderTarget: nothing changes
      {"bloom.InitBloom(null, 320, 0, 4.0, 1.0, 1.0, 0.5)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_EQ(RunMain(std::string("bloom.InitBloom(source, 320, 3, 4.0, 1.0, 1.0, 0.5)\n") + c.script), "");
    RunSlot();
    EXPECT_EQ(Log().empty(), !c.draws);
  }
  // Nor without a current target to compose onto.
  Gfx::SetRenderTarget(nullptr);
  set_.log->Clear();
  ASSERT_EQ(RunMain("slot.Execute()"), "");
  EXPECT_TRUE(Log().empty());
}

TEST_F(BloomFilterTest, ArgumentCounts) {
  EXPECT_EQ(RunMain("bloom.InitBloom(source, 320, 3, 4.0, 1.0, 1.0)"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("bloom.ConnectRenderSlot(slot)"), "error: wrong number of parameters");
}

}  // namespace
