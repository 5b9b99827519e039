#pragma once

// Brings the render module up over the recording backend (no pixels, every call logged) and tears it
// down after each test.

#include "platform/gpu/recording/recording_device.h"
#include "render/device/d3d11_graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace render_test {

namespace gpu = vemra::gpu;
namespace Graphics = Brel::D3D11Graphics;

// A texture of the given texel size on the module's device, its pixels left undefined.
inline std::shared_ptr<Brel::D3D11Texture> FakeTexture(std::uint16_t width, std::uint16_t height) {
  auto texture = std::make_shared<Brel::D3D11Texture>();
  texture->texture = Graphics::GetDevice().CreateTexture2D(
      {.width = width, .height = height, .format = gpu::Format::R8G8B8A8_UNorm}, nullptr);
  texture->view = Graphics::GetDevice().CreateShaderResourceView(texture->texture);
  texture->width = texture->imageWidth = width;
  texture->height = texture->imageHeight = height;
  return texture;
}

class RecordingModuleTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWidth = 64;
  static constexpr std::uint32_t kHeight = 48;

  void SetUp() override {
    set_ = gpu::CreateRecordingDeviceSet({.width = kWidth, .height = kHeight});
    Graphics::InitParams params{.width = kWidth, .height = kHeight};
    ASSERT_TRUE(Graphics::Create(params, set_));
    Graphics::CreateResources(params);
    set_.log->Clear();
  }
  void TearDown() override { Graphics::Release(); }

  const std::vector<std::string>& Log() const { return set_.log->Lines(); }
  std::string NameOf(const void* object) const { return set_.log->NameOf(object); }
  // Log lines that start with `prefix`.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::copy_if(Log().begin(), Log().end(), std::back_inserter(lines),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return lines;
  }
  const gpu::BoundState& Bound() const { return set_.context->Bound(); }

  gpu::RecordingDeviceSet set_;
};

}  // namespace render_test
