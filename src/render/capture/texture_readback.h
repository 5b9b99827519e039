#pragma once

// Copies a colour texture's mip 0 back to memory through a staging texture on the module's context.
// Runs on the thread that draws (the context must be current there).

#include "render/device/gpu_textures.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Brel {

struct ReadBackPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rowPitch = 0;  // bytes between rows, top row first
  gpu::Format format = gpu::Format::Unknown;
  std::vector<std::uint8_t> bytes;
};

// The mapped staging texture's rows, valid only inside StagingReadBack::Read's callback.
struct ReadBackRows {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rowPitch = 0;  // bytes between rows, top row first
  gpu::Format format = gpu::Format::Unknown;
  const std::uint8_t* data = nullptr;
};

// A staging texture kept from read-back to read-back: the device zero-fills each new one, which for
// a full frame costs more than the copy. Made again when the source's size or format or the device
// changes. The staging texture keeps its device's context alive: Release it before the module.
class StagingReadBack {
 public:
  // Copies `texture` into the staging texture, maps it and returns what `use(const ReadBackRows&)`
  // returns. False without calling `use` when the texture is missing or cannot be copied or mapped.
  template <typename Use>
  bool Read(const gpu::Texture2D* texture, Use&& use) {
    ReadBackRows rows;
    if (!Map(texture, rows)) return false;
    struct Unmapper {
      StagingReadBack& self;
      ~Unmapper() { self.Unmap(); }
    } unmapper{*this};
    return use(static_cast<const ReadBackRows&>(rows));
  }

  void Release();

 private:
  bool Map(const gpu::Texture2D* texture, ReadBackRows& rows);
  void Unmap();

  std::shared_ptr<gpu::Texture2D> staging_;
  std::weak_ptr<gpu::Device> device_;  // the device that made `staging_`
};

// False when the texture is missing or cannot be copied or mapped.
bool ReadBackTexture(const gpu::Texture2D* texture, ReadBackPixels& pixels);

}  // namespace Brel
