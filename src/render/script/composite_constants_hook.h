#pragma once

// Torvan::CompositeConstantsHook: what a composite sprite calls before it renders into its work target
// to bind its mask textures and write the mask rectangles. A plain function and the context it is
// handed, so a sprite reaches the code in one indirect call; whoever fills it in owns the context.

namespace Torvan {

struct CompositeConstantsHook {
  // Writes at `out` (byte 64 of the constant block): x, y, width, height of the first mask, then of
  // the second; may also change the colour after them. Null: the sprite writes no rectangles.
  void (*write)(void* context, float* out) = nullptr;
  void* context = nullptr;
};

}  // namespace Torvan
