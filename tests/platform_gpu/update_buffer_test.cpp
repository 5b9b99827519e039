// Whole-buffer updates of default-usage buffers, on both backends.

#include "gl_fixture.h"
#include "platform/gpu/recording/recording_device.h"

#include <cstring>

namespace vemra::gpu::testing {
namespace {

// A draw issued before the update keeps the constants it was issued with, one issued after sees the new
// ones: the left half is drawn red, then the same quad moved right is drawn green.
TEST_P(GlPixelTest, UpdatedConstantBufferReachesOnlyLaterDraws) {
  Transform red;
  red.color[1] = red.color[2] = 0;
  auto buffer = device->CreateBuffer(
      {.byteWidth = sizeof(Transform), .usage = Usage::Default, .bindFlags = BindConstantBuffer}, &red);
  ASSERT_NE(buffer, nullptr) << device->LastError();
  context->ClearRenderTargetView(*back_buffer, {0, 0, 0, 1});
  DrawQuad(-1, -1, 0, 1, 0.5f, {0, 0, 1, 1});
  context->SetVSConstantBuffer(0, buffer);
  context->Draw(4, 0);

  Transform green;
  green.matrix[12] = 1;  // x + 1: the right half
  green.color[0] = green.color[2] = 0;
  ASSERT_TRUE(context->UpdateBuffer(*buffer, &green));
  context->Draw(4, 0);

  EXPECT_TRUE(Near(BackBufferPixel(3, 8), {255, 0, 0, 255}));
  EXPECT_TRUE(Near(BackBufferPixel(12, 8), {0, 255, 0, 255}));
}

TEST_P(GlPixelTest, OnlyDefaultBuffersAreUpdated) {
  const uint32_t words[4] = {1, 2, 3, 4};
  auto immutable = device->CreateBuffer(
      {.byteWidth = 16, .usage = Usage::Immutable, .bindFlags = BindVertexBuffer}, words);
  auto fixed = device->CreateBuffer({.byteWidth = 16, .bindFlags = BindVertexBuffer}, words);
  ASSERT_TRUE(immutable && fixed);
  const uint32_t other[4] = {5, 6, 7, 8};
  EXPECT_FALSE(context->UpdateBuffer(*constants, other)) << "dynamic";
  EXPECT_FALSE(context->UpdateBuffer(*immutable, other));
  EXPECT_FALSE(context->UpdateBuffer(*fixed, nullptr));
  ASSERT_TRUE(context->UpdateBuffer(*fixed, other));

  auto staging =
      device->CreateBuffer({.byteWidth = 16, .usage = Usage::Staging, .cpuAccess = CpuAccessRead}, nullptr);
  for (const auto& [buffer, expected] : {std::pair{immutable, words}, std::pair{fixed, other}}) {
    ASSERT_TRUE(context->CopyResource(*staging, *buffer));
    const void* read = context->Map(*staging, MapType::Read).data;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(read, expected, 16), 0);
    context->Unmap(*staging);
  }
}

TEST(RecordingUpdateBuffer, ReplacesDefaultContentsAndRefusesTheRest) {
  RecordingDeviceSet set = CreateRecordingDeviceSet({.width = 8, .height = 8});
  const std::vector<uint8_t> before(16, 1), after(16, 9);
  auto fixed = set.device->CreateBuffer({.byteWidth = 16, .bindFlags = BindConstantBuffer}, before.data());
  auto dynamic = set.device->CreateBuffer(
      {.byteWidth = 16, .usage = Usage::Dynamic, .bindFlags = BindVertexBuffer, .cpuAccess = CpuAccessWrite},
      before.data());
  ASSERT_TRUE(fixed && dynamic) << Device::LastError();
  EXPECT_FALSE(set.context->UpdateBuffer(*dynamic, after.data()));
  EXPECT_FALSE(set.context->UpdateBuffer(*fixed, nullptr));
  EXPECT_EQ(RecordedContents(*fixed), before);
  EXPECT_TRUE(set.context->UpdateBuffer(*fixed, after.data()));
  EXPECT_EQ(RecordedContents(*fixed), after);
  EXPECT_EQ(RecordedContents(*dynamic), before);
  EXPECT_EQ(set.log->Lines().back(), "UpdateBuffer " + set.log->NameOf(fixed.get()));
}

}  // namespace
}  // namespace vemra::gpu::testing
