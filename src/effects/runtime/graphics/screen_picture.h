#pragma once

// The screen picture that effects sample as texture ids 1 ("FB") and 2 ("RS"): a texture of the current
// render target's size and format, refreshed by a copy of the target at most once per group draw.

#include "effects/runtime/gpu/file_texture.h"

#include <memory>

namespace Ov {

inline constexpr std::uint32_t kScreenTextureFB = 1;
inline constexpr std::uint32_t kScreenTextureRS = 2;

class cScreenPicture {
 public:
  cScreenPicture();

  // A new group draw begins: the next picture() copies the target again.
  void beginGroupDraw() { fresh_ = false; }
  // The picture of the current render target (the back buffer when none is current), copied into it
  // unless this group draw has copied already. Its texture stays empty when the target cannot be copied.
  Halvex::CFileTexture* picture();

 private:
  void copyTarget();

  std::shared_ptr<Halvex::CFileTexture> texture_;
  bool fresh_ = false;
};

}  // namespace Ov
