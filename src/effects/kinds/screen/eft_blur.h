#pragma once

// BLUR (kind 9): one screen-space quad over the whole screen. Texture id 0 tints the screen with the
// block's colour; ids 1 and 2 draw the screen picture again over a quad reaching past each edge by its
// own factor, so that, frame after frame, the picture smears outward. Four vertices a frame, one draw.

#include <cstdint>

#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/screen/screen_params.h"

namespace Ov {

struct VertexPositionColor;
struct VertexPositionColorUv;

class tEftBlur : public tEftBase {
 public:
  tEftBlur(const cEftParam& block, cEftGroup* group);

  void update() override;
  std::uint8_t getKind() const override { return 9; }
  void render() override;
  bool isScreenSpace() const override { return true; }

  // The quad's colour this frame: hue-shifted, its alpha times the fade.
  Color color() const;
  // The four corners of the flat tint: (0, 0), (0, H), (W, 0), (W, H) in screen pixels.
  void writeTint(VertexPositionColor* out) const;
  // The picture quad's four corners in the same order, moved out by the reaches, with the picture's
  // corners as their coordinates.
  void writePicture(VertexPositionColorUv* out) const;

  const cEftBlurPart& part;
};

}  // namespace Ov
