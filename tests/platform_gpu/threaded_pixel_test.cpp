// The threaded device set draws what the GL set it runs draws, keeps what a frame released until the
// render thread is done with it, and reports failures on the calling thread.

#include "gl_fixture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace vemra::gpu::testing {
namespace {

const uint8_t kCheckerTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};

class ThreadedPixelTest : public GlPixelTest {
 public:  // the scenes are named by member pointers in the tests
  using Scene = void (ThreadedPixelTest::*)();

  // The back buffer after `scene`, drawn through the GL set and then through a threaded set over it.
  std::array<std::vector<Rgba>, 2> DrawBothWays(Scene scene) {
    std::array<std::vector<Rgba>, 2> pixels;
    for (bool threaded : {false, true}) {
      CloseDevices();
      OpenDevices(threaded);
      context->ClearRenderTargetView(*back_buffer, kBlack);
      (this->*scene)();
      pixels[threaded] = ReadPixels(gpu.swapChain->GetBuffer());
      EXPECT_TRUE(gpu.swapChain->Present(0));
    }
    return pixels;
  }

  // A fresh set, direct or threaded, with a cleared back buffer, the solid program and its layout, and a
  // 4 KiB dynamic vertex buffer to stream into (null when refused).
  std::shared_ptr<Buffer> StartStreaming(bool threaded) {
    CloseDevices();
    OpenDevices(threaded);
    context->ClearRenderTargetView(*back_buffer, kBlack);
    auto stream = device->CreateBuffer({.byteWidth = 4096,
                                        .usage = Usage::Dynamic,
                                        .bindFlags = BindVertexBuffer,
                                        .cpuAccess = CpuAccessWrite},
                                       nullptr);
    EXPECT_NE(stream, nullptr) << device->LastError();
    context->SetInputLayout(layout);
    context->SetVertexShader(vertex_shader);
    context->SetPixelShader(solid_shader);
    return stream;
  }
  // A streaming round's quad: column `round` of four, the top row after a discard, else the bottom row.
  static std::array<Vertex, 4> RoundQuad(int round, bool discard) {
    const float x = -1.0f + 0.5f * float(round), y = discard ? 0.0f : -1.0f;
    return {{{x, y + 1, 0.5f, 0, 0},
             {x + 0.5f, y + 1, 0.5f, 1, 0},
             {x, y, 0.5f, 0, 1},
             {x + 0.5f, y, 0.5f, 1, 1}}};
  }

  // Sprites as the engine draws them: one DrawQuad each with its own transform and colour, vertices
  // streamed into one buffer, alternating between two textures.
  void Sprites() {
    auto checker =
        device->CreateShaderResourceView(MakeTexture(2, 2, Format::R8G8B8A8_UNorm, kCheckerTexels));
    auto white =
        device->CreateShaderResourceView(MakeTexture(1, 1, Format::R8G8B8A8_UNorm, "\xff\xff\xff\xff"));
    context->SetVertexShader(vertex_shader);
    context->SetPixelShader(textured_shader);
    context->SetPSSampler(0, point_sampler);
    for (uint32_t i = 0; i < 40; ++i) {
      context->SetPSShaderResource(0, i % 2 ? checker : white);
      Transform t;
      t.matrix[12] = -1.0f + 0.25f * float(i % 8);
      t.matrix[13] = 0.75f - 0.375f * float(i / 8);
      t.color[0] = float(i % 3) / 2.0f;
      t.color[1] = float(i % 5) / 4.0f;
      t.color[2] = 1.0f - float(i % 2) * 0.5f;
      const Vertex quad[4] = {
          {0, 0.25f, 0.5f, 0, 0}, {0.25f, 0.25f, 0.5f, 1, 0}, {0, 0, 0.5f, 0, 1}, {0.25f, 0, 0.5f, 1, 1}};
      const QuadDraw draw{.constants = &constants,
                          .constantData = &t,
                          .constantBytes = sizeof t,
                          .layout = &layout,
                          .vertices = &vertices,
                          .vertexMap = i == 0 ? MapType::WriteDiscard : MapType::WriteNoOverwrite,
                          .vertexOffset = i * uint32_t(sizeof quad),
                          .stride = sizeof(Vertex),
                          .vertexData = quad,
                          .vertexBytes = sizeof quad};
      EXPECT_TRUE(context->DrawQuad(draw));
    }
    // A no-overwrite map unmapped whole, after the quads: the bytes they were drawn from stay theirs.
    auto* bytes = static_cast<uint8_t*>(context->Map(*vertices, MapType::WriteNoOverwrite).data);
    ASSERT_NE(bytes, nullptr);
    const Vertex corner[4] = {
        {0.5f, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {0.5f, 0.5f, 0.5f, 0, 1}, {1, 0.5f, 0.5f, 1, 1}};
    std::memcpy(bytes + 3328, corner, sizeof corner);
    context->Unmap(*vertices);
    SetTransform({.color = {1, 0.5f, 0, 1}});
    context->SetVertexBuffer(0, vertices, sizeof(Vertex), 3328);
    context->Draw(4, 0);
    SetTransform(
        {.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -0.75f, 0, 1}, .color = {0, 0.5f, 1, 1}});
    context->SetVertexBuffer(0, vertices, sizeof(Vertex), 0);  // the first sprite's corners, moved
    context->Draw(4, 0);
  }

  // A pass into a render target, then the back buffer sampling it and a GPU copy of it.
  void RenderTargetThenSampling() {
    auto texture = device->CreateTexture2D(
        {.width = kSize, .height = kSize, .bindFlags = BindRenderTarget | BindShaderResource}, nullptr);
    auto target = device->CreateRenderTargetView(texture);
    context->SetRenderTargets(target, nullptr);
    context->ClearRenderTargetView(*target, kBlue);
    DrawQuad(-1, 0, 0.5f, 1, 0.5f, kRed);
    BindBackBuffer(false);
    DrawQuad(-1, -1, 0, 1, 0.5f, kWhite, device->CreateShaderResourceView(texture));
    auto copy = device->CreateTexture2D({.width = kSize, .height = kSize}, nullptr);
    EXPECT_TRUE(context->CopyResource(*copy, *texture));
    DrawQuad(0, -1, 1, 1, 0.5f, kGreen, device->CreateShaderResourceView(copy));
  }

  // Clears of colour and depth between draws, a depth test, a viewport and a scissor rectangle.
  void ClearsDepthAndScissor() {
    BindBackBuffer(true);
    context->ClearDepthStencilView(*depth, ClearDepth | ClearStencil, 1.0f, 0);
    context->SetDepthStencilState(device->CreateDepthStencilState({.depthEnable = true}), 0);
    DrawQuad(-1, -1, 1, 1, 0.25f, kRed);
    DrawQuad(-0.5f, -0.5f, 1, 1, 0.75f, kGreen);  // behind: hidden
    context->SetRasterizerState(
        device->CreateRasterizerState({.cull = CullMode::None, .scissorEnable = true}));
    context->SetScissorRect({.left = 2, .top = 2, .right = 10, .bottom = 6});
    context->ClearDepthStencilView(*depth, ClearDepth, 1.0f, 0);
    DrawQuad(-1, -1, 1, 1, 0.75f, kBlue);
    context->SetViewport({.topLeftX = 8, .topLeftY = 8, .width = 8, .height = 8});
    context->SetScissorRect({.left = 0, .top = 0, .right = int32_t(kSize), .bottom = int32_t(kSize)});
    DrawQuad(-1, -1, 1, 1, 0.1f, kWhite);
  }

  // Dynamic buffers rewritten at every draw (constants discarded, vertices appended), a partial
  // unmap, a default buffer replaced by UpdateBuffer, indexed draws and immutable constants.
  void StreamedBuffers() {
    for (int i = 0; i < 12; ++i) {
      const float x = -1.0f + 0.125f * float(i);
      DrawQuad(x, -1, x + 0.5f, 1 - 0.125f * float(i), 0.5f,
               {float(i) / 12.0f, 1.0f - float(i) / 12.0f, 0.5f, 1});
    }
    auto* bytes = static_cast<uint8_t*>(context->Map(*vertices, MapType::WriteNoOverwrite).data);
    ASSERT_NE(bytes, nullptr);
    const Vertex quad[4] = {
        {-1, -0.5f, 0.5f, 0, 0}, {0, -0.5f, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {0, -1, 0.5f, 1, 1}};
    std::memcpy(bytes + 3072, quad, sizeof quad);
    context->Unmap(*vertices, {3072, sizeof quad});
    context->SetVertexBuffer(0, vertices, sizeof(Vertex), 3072);
    SetTransform({.color = {1, 1, 0, 1}});
    context->Draw(4, 0);

    auto updated = device->CreateBuffer({.byteWidth = sizeof quad, .bindFlags = BindVertexBuffer}, nullptr);
    ASSERT_NE(updated, nullptr) << device->LastError();
    Vertex moved[4];
    std::copy(std::begin(quad), std::end(quad), moved);
    for (Vertex& v : moved) v.x += 1.0f;
    EXPECT_TRUE(context->UpdateBuffer(*updated, moved));
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    auto index_buffer = device->CreateBuffer(
        {.byteWidth = sizeof indices, .usage = Usage::Immutable, .bindFlags = BindIndexBuffer}, indices);
    context->SetVertexBuffer(0, updated, sizeof(Vertex), 0);
    context->SetIndexBuffer(index_buffer, Format::R16_UInt, 0);
    context->SetPrimitiveTopology(PrimitiveTopology::TriangleList);
    SetTransform({.color = {0, 1, 1, 1}});
    context->DrawIndexed(6, 0, 0);

    // Constants in an immutable buffer, bound as soon as it is made: on the threaded set its GL buffer
    // is still to be made when the render thread, caught up first, applies the binding.
    context->RunOnBackend([](Context&) {});
    const Transform magenta{.color = {1, 0, 1, 1}};
    auto fixed = device->CreateBuffer(
        {.byteWidth = sizeof magenta, .usage = Usage::Immutable, .bindFlags = BindConstantBuffer}, &magenta);
    ASSERT_NE(fixed, nullptr) << device->LastError();
    context->SetVSConstantBuffer(0, fixed);
    context->SetVertexBuffer(0, vertices, sizeof(Vertex), 3072);
    context->DrawIndexed(6, 0, 0);
  }

  // A dynamic texture written through a map and a default texture replaced by UpdateTexture.
  void TextureTransfers() {
    auto dynamic = device->CreateTexture2D(
        {.width = 2, .height = 2, .usage = Usage::Dynamic, .cpuAccess = CpuAccessWrite}, nullptr);
    ASSERT_NE(dynamic, nullptr) << device->LastError();
    const MappedSubresource mapped = context->Map(*dynamic, MapType::WriteDiscard);
    ASSERT_NE(mapped.data, nullptr);
    for (int row = 0; row < 2; ++row)
      std::memcpy(static_cast<uint8_t*>(mapped.data) + row * mapped.rowPitch, kCheckerTexels + 8 * row, 8);
    context->Unmap(*dynamic);
    DrawQuad(-1, -1, 0, 1, 0.5f, kWhite, device->CreateShaderResourceView(dynamic));

    auto updated = device->CreateTexture2D({.width = 2, .height = 2}, nullptr);
    const uint8_t padded[2][12] = {{9, 9, 9, 255, 200, 100, 0, 255, 7, 7, 7, 7},
                                   {0, 100, 200, 255, 50, 50, 50, 255, 7, 7, 7, 7}};
    EXPECT_TRUE(context->UpdateTexture(*updated, 0, {padded, 12}));
    EXPECT_FALSE(context->UpdateTexture(*updated, 1, {padded, 12}));
    DrawQuad(0, -1, 1, 1, 0.5f, kWhite, device->CreateShaderResourceView(updated));
  }
};

size_t DistinctColours(const std::vector<Rgba>& pixels) {
  return std::set<Rgba>(pixels.begin(), pixels.end()).size();
}

TEST_P(ThreadedPixelTest, ScenesThroughTheRenderThreadMatchTheDirectSet) {
  const std::pair<const char*, ThreadedPixelTest::Scene> scenes[] = {
      {"sprites", &ThreadedPixelTest::Sprites},
      {"render target then sampling", &ThreadedPixelTest::RenderTargetThenSampling},
      {"clears, depth and scissor", &ThreadedPixelTest::ClearsDepthAndScissor},
      {"streamed buffers", &ThreadedPixelTest::StreamedBuffers},
      {"texture transfers", &ThreadedPixelTest::TextureTransfers},
  };
  for (const auto& [name, scene] : scenes) {
    const auto pixels = DrawBothWays(scene);
    ASSERT_EQ(pixels[0].size(), size_t(kSize) * kSize) << name;
    EXPECT_GE(DistinctColours(pixels[0]), 3u) << name << " draws too little to tell sets apart";
    EXPECT_EQ(pixels[0], pixels[1]) << name;
  }
}

// Every object here dies on the drawing thread before the render thread has drawn with it, the target
// cleared through a plain reference among them; AddressSanitizer reports a use after release.
TEST_P(ThreadedPixelTest, ObjectsReleasedInTheirFrameLastUntilTheRenderThreadIsDone) {
  CloseDevices();
  OpenDevices(true);
  for (int frame = 0; frame < 3; ++frame) {
    {
      auto texture = device->CreateTexture2D(
          {.width = kSize, .height = kSize, .bindFlags = BindRenderTarget | BindShaderResource}, nullptr);
      auto target = device->CreateRenderTargetView(texture);
      context->ClearRenderTargetView(*target, frame == 2 ? kGreen : kRed);
      auto shader = device->CreatePixelShader({.source = "in vec4 v_color; in vec2 v_uv; out vec4 target;\n"
                                                         "uniform sampler2D tex;\n"
                                                         "void main() { target = texture(tex, v_uv); }",
                                               .textures = {{"tex", 0}}});
      ASSERT_NE(shader, nullptr) << device->LastError();
      auto own_constants = device->CreateBuffer({.byteWidth = sizeof(Transform),
                                                 .usage = Usage::Dynamic,
                                                 .bindFlags = BindConstantBuffer,
                                                 .cpuAccess = CpuAccessWrite},
                                                nullptr);
      const Transform identity;
      std::memcpy(context->Map(*own_constants, MapType::WriteDiscard).data, &identity, sizeof identity);
      context->Unmap(*own_constants);
      DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, device->CreateShaderResourceView(texture));
      context->SetVSConstantBuffer(0, own_constants);
      context->SetPixelShader(shader);
      context->Draw(4, 0);
      context->ClearState();
      BindBackBuffer(false);
    }
    EXPECT_TRUE(gpu.swapChain->Present(0));
  }
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), {0, 255, 0, 255}));
}

TEST_P(ThreadedPixelTest, CreationFailuresReportLastErrorOnTheCallingThread) {
  CloseDevices();
  OpenDevices(true);
  const VertexShaderDesc broken{.source = "this is not a shader", .inputs = {{"POSITION", 0, "position"}}};
  EXPECT_EQ(device->CreateVertexShader(broken), nullptr);
  EXPECT_NE(Device::LastError().find("compilation"), std::string::npos) << Device::LastError();
  EXPECT_NE(device->CreateBlendState({}), nullptr);
  EXPECT_EQ(Device::LastError(), "");
  EXPECT_EQ(device->CreateBuffer({.byteWidth = 0, .bindFlags = BindVertexBuffer}, nullptr), nullptr);
  EXPECT_NE(Device::LastError(), "");
  EXPECT_EQ(device->CreateTexture2D({.width = 0, .height = 4}, nullptr), nullptr);
  EXPECT_NE(Device::LastError(), "");

  // A loader thread gets the reason on its own thread.
  std::string loaderError;
  std::thread loader([&] {
    EXPECT_EQ(device->CreatePixelShader({.source = "neither is this"}), nullptr);
    loaderError = Device::LastError();
  });
  loader.join();
  EXPECT_NE(loaderError.find("compilation"), std::string::npos) << loaderError;
}

TEST_P(ThreadedPixelTest, LoaderThreadsMakeTexturesAndViewsWhileTheDrawingThreadDraws) {
  CloseDevices();
  OpenDevices(true);
  std::vector<std::shared_ptr<ShaderResourceView>> loaded(8);
  std::thread loader([&] {
    for (auto& view : loaded) {
      auto texture = MakeTexture(2, 2, Format::R8G8B8A8_UNorm, kCheckerTexels);
      view = device->CreateShaderResourceView(texture);
    }
  });
  for (int i = 0; i < 20; ++i) DrawQuad(-1, -1, 1, 1, 0.5f, kBlue);
  loader.join();
  for (const auto& view : loaded) {
    ASSERT_NE(view, nullptr) << device->LastError();
    DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, view);
  }
  EXPECT_TRUE(Near(BackBufferPixel(0, 0), {255, 0, 0, 255}));
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, kSize - 1), {255, 255, 0, 255}));
}

TEST_P(ThreadedPixelTest, FrameCountersAndResizesReachTheRenderThreadsSet) {
  std::array<GlFrameCounters, 2> counters;
  for (bool threaded : {false, true}) {
    CloseDevices();
    OpenDevices(threaded);
    DrawQuad(-1, -1, 0, 1, 0.5f, kRed);
    context->SetBlendState(device->CreateBlendState({}), nullptr, 0xFFFFFFFFu);
    DrawQuad(0, -1, 1, 1, 0.5f, kGreen);
    EXPECT_TRUE(gpu.swapChain->Present(0));
    counters[threaded] = LastFrameCounters(*context);
  }
  EXPECT_GT(counters[0].draws, 0u);
  EXPECT_EQ(counters[1].draws, counters[0].draws);
  EXPECT_EQ(counters[1].stateChanges, counters[0].stateChanges);

  ASSERT_TRUE(gpu.swapChain->ResizeBuffers(32, 8));
  auto buffer = gpu.swapChain->GetBuffer();
  EXPECT_EQ(buffer->Desc().width, 32u);
  EXPECT_EQ(gpu.swapChain->Desc().height, 8u);
  context->SetRenderTargets(back_buffer, nullptr);  // the old view sees the new storage
  context->ClearRenderTargetView(*back_buffer, kBlue);
  const auto pixels = ReadPixels(buffer);
  ASSERT_EQ(pixels.size(), 32u * 8u);
  EXPECT_TRUE(Near(pixels.back(), {0, 0, 255, 255}));
}

// Holds the render thread in a call of its own until Release, so that a test can see what the drawing
// thread does meanwhile. The call comes from a helper thread, which takes its turn at recording and
// hands it back once the render thread has started the call.
class ParkedRenderThread {
 public:
  explicit ParkedRenderThread(Context& context) {
    caller_ = std::thread([this, &context] {
      context.RunOnBackend([this](Context&) {
        std::unique_lock lock(mutex_);
        parked_ = true;
        changed_.notify_all();
        // A drawing thread that waited for the render thread would wait for this call: the bound turns
        // that into a failed expectation instead of a hang.
        if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; }))
          timedOut_ = true;
        finished_ = true;
      });
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return parked_; });
  }
  ~ParkedRenderThread() { Release(); }

  // Whether the render thread is still in the call, having been let go by nothing.
  bool StillParked() {
    std::lock_guard lock(mutex_);
    return !finished_;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }
    if (caller_.joinable()) caller_.join();
  }
  bool TimedOut() {
    std::lock_guard lock(mutex_);
    return timedOut_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool parked_ = false, released_ = false, finished_ = false, timedOut_ = false;
  std::thread caller_;
};

// A copy between textures is recorded like a draw: the drawing thread goes on while the render thread
// is busy, and what comes after the copy (a clear of its source, a draw and a read-back of its
// destination) sees it in order.
TEST_P(ThreadedPixelTest, TextureCopiesAreQueuedWithoutWaitingForTheRenderThread) {
  CloseDevices();
  OpenDevices(true);
  auto source = device->CreateTexture2D(
      {.width = kSize, .height = kSize, .bindFlags = BindRenderTarget | BindShaderResource}, nullptr);
  auto source_target = device->CreateRenderTargetView(source);
  auto copy = device->CreateTexture2D({.width = kSize, .height = kSize}, nullptr);
  auto copy_view = device->CreateShaderResourceView(copy);
  context->ClearRenderTargetView(*source_target, kRed);
  context->ClearRenderTargetView(*back_buffer, kBlack);
  {
    ParkedRenderThread parked(*context);
    EXPECT_TRUE(context->CopyResource(*copy, *source));
    EXPECT_TRUE(parked.StillParked()) << "the copy waited for the render thread";
    context->ClearRenderTargetView(*source_target, kBlue);
    DrawQuad(-1, -1, 0, 1, 0.5f, kWhite, copy_view);
    parked.Release();
    EXPECT_FALSE(parked.TimedOut());
  }
  EXPECT_TRUE(Near(BackBufferPixel(0, 0), {255, 0, 0, 255}));
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, 0), {0, 0, 0, 255}));
  const auto copied = ReadPixels(copy);
  ASSERT_EQ(copied.size(), size_t(kSize) * kSize);
  EXPECT_TRUE(Near(copied.back(), {255, 0, 0, 255}));
  EXPECT_TRUE(Near(ReadPixels(source).back(), {0, 0, 255, 255}));
}

// The threaded set decides on the drawing thread what the backend would have decided; copies whose
// outcome depends on how the backend stores the format (block-compressed here) still ask it.
TEST_P(ThreadedPixelTest, TextureCopiesSucceedAndFailAsOnTheDirectSet) {
  struct Case {
    const char* name;
    Texture2DDesc destination, source;
    bool sameTexture = false;
    MapType mapSource = MapType::Read;  // with mapped: the source stays mapped during the copy
    bool mapped = false;
  };
  const Texture2DDesc plain{.width = 4, .height = 4};
  const Texture2DDesc staging{
      .width = 4, .height = 4, .usage = Usage::Staging, .bindFlags = BindNone, .cpuAccess = CpuAccessRead};
  const Texture2DDesc dynamic{.width = 4, .height = 4, .usage = Usage::Dynamic, .cpuAccess = CpuAccessWrite};
  const Texture2DDesc compressed{.width = 4, .height = 4, .format = Format::BC1_UNorm};
  const Case cases[] = {
      {"plain", plain, plain},
      {"into staging", staging, plain},
      {"between staging", staging, staging},
      {"other size", plain, {.width = 4, .height = 2}},
      {"other format", plain, {.width = 4, .height = 4, .format = Format::B8G8R8A8_UNorm}},
      {"into immutable", {.width = 4, .height = 4, .usage = Usage::Immutable}, plain},
      {"onto itself", plain, plain, true},
      {"mapped staging source", plain, staging, false, MapType::Read, true},
      {"mapped dynamic source", plain, dynamic, false, MapType::WriteDiscard, true},
      {"block-compressed", compressed, compressed},
  };
  const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
  std::array<std::vector<bool>, 2> outcomes;
  for (bool threaded : {false, true}) {
    CloseDevices();
    OpenDevices(threaded);
    for (const Case& c : cases) {
      auto make = [&](const Texture2DDesc& desc) {
        const SubresourceData data{zeros.data(), 0};
        auto texture = device->CreateTexture2D(desc, desc.usage == Usage::Immutable ? &data : nullptr);
        EXPECT_NE(texture, nullptr) << c.name << ": " << device->LastError();
        return texture;
      };
      auto destination = make(c.destination);
      auto source = c.sameTexture ? destination : make(c.source);
      if (!destination || !source) continue;
      if (c.mapped) EXPECT_NE(context->Map(*source, c.mapSource).data, nullptr) << c.name;
      outcomes[threaded].push_back(context->CopyResource(*destination, *source));
      if (c.mapped) context->Unmap(*source);
    }
  }
  ASSERT_EQ(outcomes[0].size(), std::size(cases));
  EXPECT_EQ(outcomes[1], outcomes[0]);
  const std::vector<bool> decided(outcomes[0].begin(), outcomes[0].end() - 1);
  EXPECT_EQ(decided, (std::vector<bool>{true, true, true, false, false, false, false, false, false}));
}

// An unmap that names the bytes written sends those alone: bytes of the buffer outside them keep what
// the render thread's buffer held. The test scribbles over bytes it promised not to change, so that
// sending them would show.
TEST_P(ThreadedPixelTest, RangedUnmapsSendOnlyTheWrittenBytes) {
  CloseDevices();
  OpenDevices(true);
  context->ClearRenderTargetView(*back_buffer, kBlack);
  DrawQuad(-1, -1, 0, 1, 0.5f, kRed);  // the left half, from bytes [0, 80)
  auto* bytes = static_cast<uint8_t*>(context->Map(*vertices, MapType::WriteNoOverwrite).data);
  ASSERT_NE(bytes, nullptr);
  const Vertex whole[4] = {
      {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
  const Vertex top_right[4] = {
      {0, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {0, 0, 0.5f, 0, 1}, {1, 0, 0.5f, 1, 1}};
  std::memcpy(bytes, whole, sizeof whole);
  std::memcpy(bytes + 2048, top_right, sizeof top_right);
  context->Unmap(*vertices, {2048, sizeof top_right});
  SetTransform({.color = {0, 1, 0, 1}});
  context->SetVertexBuffer(0, vertices, sizeof(Vertex), 0);
  context->Draw(4, 0);
  SetTransform({.color = {0, 0, 1, 1}});
  context->SetVertexBuffer(0, vertices, sizeof(Vertex), 2048);
  context->Draw(4, 0);
  EXPECT_TRUE(Near(BackBufferPixel(0, kSize - 1), {0, 255, 0, 255}));
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, 0), {0, 0, 255, 255}));
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, kSize - 1), {0, 0, 0, 255}));
}

// Streamed unmaps send references to the bytes: a discard map before the render thread has read them
// must write elsewhere, and a buffer dying with such commands queued keeps its bytes until they ran.
// Each round draws a quad from offset 0 after a discard and one appended behind it; the direct set,
// which copies at once, draws what every round wrote.
TEST_P(ThreadedPixelTest, StreamedUnmapsDrawEveryDiscardsOwnBytes) {
  std::array<std::vector<Rgba>, 2> pixels;
  for (bool threaded : {false, true}) {
    auto stream = StartStreaming(threaded);
    ASSERT_NE(stream, nullptr);
    for (int round = 0; round < 4; ++round) {
      for (const MapType type : {MapType::WriteDiscard, MapType::WriteNoOverwrite}) {
        const uint32_t offset = type == MapType::WriteDiscard ? 0 : 1024;
        const std::array<Vertex, 4> quad = RoundQuad(round, type == MapType::WriteDiscard);
        auto* bytes = static_cast<uint8_t*>(context->Map(*stream, type).data);
        ASSERT_NE(bytes, nullptr);
        std::memcpy(bytes + offset, quad.data(), sizeof quad);
        context->UnmapStream(*stream, {offset, 1024});  // large enough to be sent by reference
        SetTransform(
            {.color = {0.25f * float(round + 1), type == MapType::WriteDiscard ? 1.0f : 0.0f, 0.5f, 1}});
        context->SetVertexBuffer(0, stream, sizeof(Vertex), offset);
        context->SetPrimitiveTopology(PrimitiveTopology::TriangleStrip);
        context->Draw(4, 0);
      }
    }
    stream.reset();  // dies with its draws queued
    pixels[threaded] = ReadPixels(gpu.swapChain->GetBuffer());
    EXPECT_TRUE(gpu.swapChain->Present(0));
  }
  EXPECT_EQ(DistinctColours(pixels[0]), 8u);  // four rounds of two quads fill the target
  EXPECT_EQ(pixels[0], pixels[1]);
}

// UnmapStreamAndDraw: the written bytes and the draw from them as one command, for writes copied into
// the queue and writes sent by reference alike; the vertex buffer stays bound at 0 and each draw starts
// at its own vertices. The direct set draws the same pixels.
TEST_P(ThreadedPixelTest, StreamedWritesWithTheirDrawsDrawWhatEachWrote) {
  for (const uint32_t written : {80u, 1024u}) {
    std::array<std::vector<Rgba>, 2> pixels;
    for (bool threaded : {false, true}) {
      auto stream = StartStreaming(threaded);
      ASSERT_NE(stream, nullptr);
      context->SetVertexBuffer(0, stream, sizeof(Vertex), 0);
      context->SetPrimitiveTopology(PrimitiveTopology::TriangleStrip);
      for (int round = 0; round < 4; ++round) {
        for (const MapType type : {MapType::WriteDiscard, MapType::WriteNoOverwrite}) {
          const uint32_t first = type == MapType::WriteDiscard ? 0 : 52;  // byte 1040
          const uint32_t offset = first * uint32_t(sizeof(Vertex));
          const std::array<Vertex, 4> quad = RoundQuad(round, type == MapType::WriteDiscard);
          SetTransform(
              {.color = {0.25f * float(round + 1), type == MapType::WriteDiscard ? 1.0f : 0.0f, 0.5f, 1}});
          auto* bytes = static_cast<uint8_t*>(context->Map(*stream, type).data);
          ASSERT_NE(bytes, nullptr);
          std::memcpy(bytes + offset, quad.data(), sizeof quad);
          context->UnmapStreamAndDraw(*stream, {offset, written}, {.count = 4, .start = first});
        }
      }
      stream.reset();  // dies with its draws queued
      pixels[threaded] = ReadPixels(gpu.swapChain->GetBuffer());
      EXPECT_TRUE(gpu.swapChain->Present(0));
    }
    EXPECT_EQ(DistinctColours(pixels[0]), 8u) << written;
    EXPECT_EQ(pixels[0], pixels[1]) << written;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ThreadedPixelTest, GlBackendVariants(), GlBackendName);

}  // namespace
}  // namespace vemra::gpu::testing
