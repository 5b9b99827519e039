#include "support/render/recording_module.h"

#include <algorithm>
#include <iterator>

namespace render_test {

std::shared_ptr<Brel::D3D11Texture> FakeTexture(std::uint16_t width, std::uint16_t height) {
  auto texture = std::make_shared<Brel::D3D11Texture>();
  texture->texture = Gfx::GetDevice().CreateTexture2D(
      {.width = width, .height = height, .format = gpu::Format::R8G8B8A8_UNorm}, nullptr);
  texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
  texture->width = texture->imageWidth = width;
  texture->height = texture->imageHeight = height;
  return texture;
}

void RecordingModuleTest::SetUp() {
  set_ = gpu::CreateRecordingDeviceSet({.width = kWidth, .height = kHeight});
  Gfx::InitParams params{.width = kWidth, .height = kHeight};
  ASSERT_TRUE(Gfx::Create(params, set_));
  Gfx::CreateResources(params);
  set_.log->Clear();
}

void RecordingModuleTest::TearDown() { Gfx::Release(); }

std::vector<std::string> RecordingModuleTest::LinesStartingWith(const std::string& prefix) const {
  std::vector<std::string> lines;
  std::copy_if(Log().begin(), Log().end(), std::back_inserter(lines),
               [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  return lines;
}

}  // namespace render_test
