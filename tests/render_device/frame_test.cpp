#include "png_file.h"
#include "support/render/recording_module.h"

#include "render/device/resource_factories.h"

#include <cstring>
#include <filesystem>

namespace render_test {
namespace {

TEST_F(RecordingModuleTest, ClearTakesRedFromTheLowestByteAndAlwaysClearsTheBackBuffer) {
  auto target = Gfx::CreateRenderTarget(16, 16);
  Gfx::SetRenderTarget(target.get());
  set_.log->Clear();
  Gfx::Clear(0xFF0000FFu);
  Gfx::Clear(0x80402000u);
  const std::string back = NameOf(Gfx::State().backBuffer->rtv.get());
  const std::string depth = NameOf(Gfx::State().depthStencil->dsv.get());
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "ClearRenderTargetView " + back + " 1 0 0 1",
                       "ClearDepthStencilView " + depth + " flags=3 1 0",
                       "ClearRenderTargetView " + back + " 0 0.12549 0.25098 0.501961",
                       "ClearDepthStencilView " + depth + " flags=3 1 0",
                   }));
}

TEST_F(RecordingModuleTest, SetRenderTargetBindsItWithTheSharedDepthStencil) {
  auto target = Gfx::CreateRenderTarget(32, 16);
  Gfx::SetRenderTarget(target.get());
  EXPECT_EQ(Gfx::State().currentRenderTarget, target.get());
  EXPECT_EQ(Bound().renderTarget, target->rtv);
  EXPECT_EQ(Bound().depthStencilView, Gfx::State().depthStencil->dsv);
  EXPECT_EQ(Bound().viewport, (gpu::Viewport{0, 0, 32, 16, 0, 1}));

  set_.log->Clear();
  Gfx::SetRenderTarget(nullptr);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Gfx::State().currentRenderTarget, nullptr);
  EXPECT_EQ(Bound().renderTarget, target->rtv);

  Gfx::BeginFrame();
  EXPECT_EQ(Gfx::State().currentRenderTarget, Gfx::State().backBuffer.get());
  EXPECT_EQ(Bound().renderTarget, Gfx::State().backBuffer->rtv);
  EXPECT_EQ(Bound().viewport, (gpu::Viewport{0, 0, float(kWidth), float(kHeight), 0, 1}));
}

TEST_F(RecordingModuleTest, DrawRectMapsPixelsToClipSpace) {
  Gfx::BeginFrame();
  Gfx::DrawRect({0.25f, 0.5f, 0.75f, 1.0f}, 8, 4, 24, 40);
  const Gfx::Module& m = Gfx::State();
  float constants[20];
  std::memcpy(constants, gpu::RecordedContents(*m.buffers.vsConstants[0]->buffer).data(), sizeof constants);
  // Row vectors: clip = (x, y, z, 1) * M.
  auto clip = [&](float x, float y, int column) {
    return x * constants[0 + column] + y * constants[4 + column] + 0 * constants[8 + column] +
           constants[12 + column];
  };
  EXPECT_FLOAT_EQ(clip(0, 0, 0), -1.0f);
  EXPECT_FLOAT_EQ(clip(0, 0, 1), 1.0f);
  EXPECT_FLOAT_EQ(clip(float(kWidth), float(kHeight), 0), 1.0f);
  EXPECT_FLOAT_EQ(clip(float(kWidth), float(kHeight), 1), -1.0f);
  EXPECT_FLOAT_EQ(clip(5, 5, 2), 0.5f);
  EXPECT_FLOAT_EQ(clip(5, 5, 3), 1.0f);
  EXPECT_EQ(std::vector<float>(constants + 16, constants + 20),
            (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

  float positions[12];
  std::memcpy(positions, gpu::RecordedContents(*m.buffers.vertices->buffer).data(), sizeof positions);
  EXPECT_EQ(std::vector<float>(positions, positions + 12),
            (std::vector<float>{8, 4, 0, 24, 4, 0, 8, 40, 0, 24, 40, 0}));
  EXPECT_EQ(Bound().inputLayout, m.shaders.Layout(Brel::BuiltinInputLayout::Position)->layout);
  EXPECT_EQ(Bound().vertexShader, m.shaders.Vertex(Brel::BuiltinVertexShader::Solid)->shader);
  EXPECT_EQ(Bound().pixelShader, m.shaders.Pixel(Brel::BuiltinPixelKind::Color)->shader);
  EXPECT_EQ(Bound().vertexBuffers[0].stride, 12u);
  EXPECT_EQ(Log().back(), "Draw 4 0");

  // Without a current target nothing is drawn.
  Gfx::SetRenderTarget(nullptr);
  set_.log->Clear();
  Gfx::DrawRect({1, 1, 1, 1}, 0, 0, 1, 1);
  EXPECT_TRUE(Log().empty());
}

TEST_F(RecordingModuleTest, PresentFollowsTheVerticalSyncFlag) {
  Gfx::Present();
  Gfx::State().vsync = true;
  Gfx::Present();
  EXPECT_EQ(LinesStartingWith("Present"), (std::vector<std::string>{"Present 0", "Present 1"}));
}

// Code built on the module (the crash frame copy) works through these hooks: present's runs before the
// frame is shown, release's before the device goes; removed, they run no more.
std::vector<std::string> g_hookCalls;
const gpu::CallLog* g_hookLog = nullptr;
TEST_F(RecordingModuleTest, HooksRunAtPresentAndReleaseUntilRemoved) {
  g_hookCalls.clear();
  g_hookLog = set_.log.get();
  Gfx::SetPresentHook(
      [] { g_hookCalls.push_back("present after " + std::to_string(g_hookLog->Lines().size()) + " calls"); });
  Gfx::SetReleaseHook([] {
    g_hookCalls.push_back(Gfx::State().devices.device ? "release, device kept" : "release, device gone");
  });
  Gfx::Present();
  Gfx::Release();
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"present after 0 calls", "release, device kept"}));
  Gfx::SetPresentHook(nullptr);
  Gfx::SetReleaseHook(nullptr);
  SetUp();
  Gfx::Present();
  EXPECT_EQ(g_hookCalls.size(), 2u);
}

// A swap chain whose buffer cannot be had, to reach the back-buffer failure path.
class BrokenSwapChain : public gpu::SwapChain {
 public:
  explicit BrokenSwapChain(const gpu::SwapChainDesc& desc) { desc_ = desc; }
  std::shared_ptr<gpu::Texture2D> GetBuffer() override { return nullptr; }
  bool Present(uint32_t) override { return false; }
  bool ResizeBuffers(uint32_t, uint32_t) override { return false; }
  bool SetFullscreenState(bool) override { return false; }
  bool GetFullscreenState() const override { return false; }
};

TEST(RenderModuleFailures, BackBufferFailuresPrintOneLineEach) {
  auto set = gpu::CreateRecordingDeviceSet({.width = 16, .height = 16});
  gpu::DeviceSet broken = set;
  broken.swapChain = std::make_shared<BrokenSwapChain>(gpu::SwapChainDesc{.width = 16, .height = 0});
  const Gfx::InitParams params{.width = 16, .height = 16};
  ASSERT_TRUE(Gfx::Create(params, broken));
  testing::internal::CaptureStdout();
  Gfx::CreateBackBuffer();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "D3D11Graphics::GetSwapChain()->GetBuffer failed\n"
            "D3D11Graphics::GetDevice()->CreateTexture2D failed\n");
  EXPECT_EQ(Gfx::State().backBuffer, nullptr);
  EXPECT_EQ(Gfx::State().depthStencil, nullptr);
  Gfx::Release();
}

TEST(RenderModuleFailures, CreateRefusesAnIncompleteDeviceSet) {
  auto set = gpu::CreateRecordingDeviceSet({.width = 16, .height = 16});
  gpu::DeviceSet incomplete = set;
  incomplete.swapChain.reset();
  EXPECT_FALSE(Gfx::Create({}, incomplete));
  EXPECT_FALSE(Gfx::Create({}));  // no window
}

// Fills a render target's texture with a pattern through the recording backend.
void Fill(const Brel::D3D11RenderTarget& target, const std::vector<uint8_t>& texels) {
  ASSERT_TRUE(Gfx::GetContext().UpdateTexture(*target.texture, 0, {texels.data(), 0}));
}

std::shared_ptr<Brel::D3D11RenderTarget> TargetOf(gpu::Format format, uint32_t width, uint32_t height) {
  auto texture =
      Gfx::GetDevice().CreateTexture2D({.width = width,
                                        .height = height,
                                        .format = format,
                                        .bindFlags = gpu::BindRenderTarget | gpu::BindShaderResource},
                                       nullptr);
  auto target = std::make_shared<Brel::D3D11RenderTarget>();
  target->texture = texture;
  target->rtv = Gfx::GetDevice().CreateRenderTargetView(texture);
  target->width = target->imageWidth = uint16_t(width);
  target->height = target->imageHeight = uint16_t(height);
  return target;
}

TEST_F(RecordingModuleTest, SaveToPngWritesRgbInTexelOrder) {
  for (gpu::Format format : {gpu::Format::R8G8B8A8_UNorm, gpu::Format::B8G8R8A8_UNorm}) {
    SCOPED_TRACE(int(format));
    const bool bgra = format == gpu::Format::B8G8R8A8_UNorm;
    // 3 x 2 texels; texel (x, y) has red 10x + y, green 100 + x, blue 200 + y, alpha 7.
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 3; ++x) {
        const uint8_t r = uint8_t(10 * x + y), g = uint8_t(100 + x), b = uint8_t(200 + y);
        const uint8_t bytes[4] = {bgra ? b : r, g, bgra ? r : b, 7};
        texels.insert(texels.end(), bytes, bytes + 4);
      }
    auto target = TargetOf(format, 3, 2);
    Fill(*target, texels);
    const std::string path = TempPath("save.png");
    ASSERT_TRUE(target->SaveToPNG(path.c_str()));
    PngImage png;
    ASSERT_TRUE(ReadPng(path, png));
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.bit_depth, 8);
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 3; ++x) {
        const uint8_t* p = png.Pixel(x, y);
        EXPECT_EQ(p[0], 10 * x + y);
        EXPECT_EQ(p[1], 100 + x);
        EXPECT_EQ(p[2], 200 + y);
      }
    std::filesystem::remove(path);
  }
}

TEST_F(RecordingModuleTest, SaveToPngRefusesOtherFormatsAndUnwritablePaths) {
  const std::string path = TempPath("refused.png");
  std::filesystem::remove(path);
  auto wide = TargetOf(gpu::Format::R16G16B16A16_Float, 4, 4);
  ASSERT_NE(wide->texture, nullptr);
  EXPECT_FALSE(wide->SaveToPNG(path.c_str()));
  EXPECT_FALSE(std::filesystem::exists(path));

  auto target = Gfx::CreateRenderTarget(4, 4);
  EXPECT_FALSE(target->SaveToPNG((TempPath("no_such_folder") + "/shot.png").c_str()));
  EXPECT_FALSE(target->SaveToPNG(nullptr));
}

}  // namespace
}  // namespace render_test
