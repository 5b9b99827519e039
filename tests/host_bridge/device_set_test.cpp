// The device set the layout library receives, over the recording backend.

#include "render/bridge/layout_device_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "layout_bridge.h"
#include "platform/gpu/recording/recording_device.h"
#include "render/device/d3d11_graphics.h"

namespace {

namespace gpu = vemra::gpu;
namespace Gfx = Brel::D3D11Graphics;

class DeviceSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto recording = gpu::CreateRecordingDeviceSet({.width = 1280, .height = 720});
    const Gfx::InitParams params{.width = 1280, .height = 720};
    ASSERT_TRUE(Gfx::Create(params, recording));
    Gfx::CreateResources(params);
  }
  void TearDown() override {
    Qel::ReleaseHeldDeviceSet();
    if (Gfx::IsCreated()) Gfx::Release();
  }

  // The six objects as weak references, in the set's order.
  static std::vector<std::weak_ptr<const void>> Watch(const Qel::DX11DeviceSet& set) {
    return {set.device,           set.context,           set.swapChain,
            set.depthStencilView, set.backBufferTexture, set.renderTargetView};
  }
  static std::vector<long> UseCounts(const Qel::DX11DeviceSet& set) {
    std::vector<long> counts;
    for (const auto& weak : Watch(set)) counts.push_back(weak.use_count());
    return counts;
  }
};

TEST_F(DeviceSetTest, HoldsTheModulesObjectsAndFixedFields) {
  int window = 0;
  const Qel::DX11DeviceSet set = Brel::MakeLayoutDeviceSet(&window);
  const Gfx::Module& m = Gfx::State();
  EXPECT_EQ(set.device, m.devices.device);
  EXPECT_EQ(set.context, m.devices.context);
  EXPECT_EQ(set.swapChain, m.devices.swapChain);
  EXPECT_EQ(set.depthStencilView, m.depthStencil->dsv);
  EXPECT_EQ(set.backBufferTexture, m.backBuffer->texture);
  EXPECT_EQ(set.renderTargetView, m.backBuffer->rtv);
  EXPECT_EQ(set.backBufferTexture, set.renderTargetView->Texture()) << "the view is the back buffer's";
  for (const auto& weak : Watch(set)) EXPECT_FALSE(weak.expired());
  EXPECT_EQ(set.instance, nullptr);
  EXPECT_EQ(set.window, &window);
  EXPECT_EQ(set.driverType, 1u);
  EXPECT_EQ(set.featureLevel, 0xA100u);
  EXPECT_EQ(set.width, 1280u);
  EXPECT_EQ(set.height, 720u);
}

TEST_F(DeviceSetTest, CopiesShareOwnership) {
  const Qel::DX11DeviceSet set = Brel::MakeLayoutDeviceSet(nullptr);
  const std::vector<long> before = UseCounts(set);
  {
    const Qel::DX11DeviceSet copy = set;
    const std::vector<long> during = UseCounts(set);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(during[i], before[i] + 1) << "holder " << i;
    EXPECT_EQ(copy.device, set.device);
    EXPECT_EQ(copy.renderTargetView, set.renderTargetView);
  }
  EXPECT_EQ(UseCounts(set), before);
}

TEST_F(DeviceSetTest, TheHeldSetKeepsNothingOnceReleasedBeforeTheModule) {
  std::vector<std::weak_ptr<const void>> watched;
  {
    Qel::DX11DeviceSet set = Brel::MakeLayoutDeviceSet(nullptr);
    watched = Watch(set);
    ASSERT_TRUE(App::SetUpLayoutGraphics(false, std::move(set)));
  }
  ASSERT_NE(Qel::HeldDeviceSet(), nullptr);
  EXPECT_EQ(Qel::HeldDeviceSet()->device.get(), Gfx::State().devices.device.get());

  // Shutdown's order: the seam lets go, then the module releases its objects; nothing may be left.
  Qel::ReleaseHeldDeviceSet();
  EXPECT_EQ(Qel::HeldDeviceSet(), nullptr);
  Gfx::Release();
  for (std::size_t i = 0; i < watched.size(); ++i) EXPECT_TRUE(watched[i].expired()) << "holder " << i;
}

}  // namespace
