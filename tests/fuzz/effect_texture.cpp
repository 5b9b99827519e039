// Effect texture files: the input is a wrapper and the image behind it, read by the bridge's texture
// loader into a texture of the render module over the recording backend. PNG chunk checksums behind
// the wrapper are put back after mutation, or libpng would refuse nearly every mutated chunk.
#include <vector>

#include "effects/bridge/effect_files.h"
#include "fuzz_support.h"
#include "host/package/package_reader.h"
#include "platform/gpu/recording/recording_device.h"
#include "render/device/d3d11_graphics.h"
#include "render/device/gpu_textures.h"
#include "support/checksum_fixups.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;

vemra::gpu::RecordingDeviceSet& DeviceSet() {
  static vemra::gpu::RecordingDeviceSet set =
      vemra::gpu::CreateRecordingDeviceSet({.width = 16, .height = 16});
  return set;
}

bool CreateModule() {
  vemra::gpu::RecordingDeviceSet& set = DeviceSet();
  Gfx::InitParams params{.width = 16, .height = 16};
  if (!Gfx::Create(params, set)) return false;
  Gfx::CreateResources(params);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool created = CreateModule();
  if (!created) return 0;
  vemra::fuzz::EnterScratchFolder();
  std::vector<std::uint8_t> file(data, data + size);
  if (file.size() > Torvan::kEffectTextureWrapperBytes) {
    std::vector<std::uint8_t> image(file.begin() + Torvan::kEffectTextureWrapperBytes, file.end());
    vemra::test::FixPngChunkChecksums(image);
    std::copy(image.begin(), image.end(), file.begin() + Torvan::kEffectTextureWrapperBytes);
  }
  vemra::fuzz::WriteInput(file.data(), file.size());
  DeviceSet().log->Clear();
  Brel::PackageReader reader;
  if (!reader.Open(vemra::fuzz::kInputName)) return 0;
  // The cache holds textures weakly: the previous input's is gone, so this one is decoded.
  const std::shared_ptr<Brel::D3D11Texture> texture = Torvan::LoadEffectTexture(reader);
  if (texture && (texture->width == 0 || texture->height == 0)) __builtin_trap();
  return 0;
}
