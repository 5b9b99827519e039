#pragma once

// Brings the render module up over the recording backend (no pixels, every call logged) and tears it
// down after each test.

#include "platform/gpu/recording/recording_device.h"
#include "render/device/d3d11_graphics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace render_test {

namespace gpu = vemra::gpu;
namespace Gfx = Brel::D3D11Graphics;

// A texture of the given texel size on the module's device, its pixels left undefined.
std::shared_ptr<Brel::D3D11Texture> FakeTexture(std::uint16_t width, std::uint16_t height);

class RecordingModuleTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWidth = 64;
  static constexpr std::uint32_t kHeight = 48;

  void SetUp() override;
  void TearDown() override;

  const std::vector<std::string>& Log() const { return set_.log->Lines(); }
  std::string NameOf(const void* object) const { return set_.log->NameOf(object); }
  // Log lines that start with `prefix`.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
  const gpu::BoundState& Bound() const { return set_.context->Bound(); }

  gpu::RecordingDeviceSet set_;
};

}  // namespace render_test
