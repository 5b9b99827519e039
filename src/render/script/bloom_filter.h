#pragma once

// Torvan::Filter: the full-screen bloom of a RenderTarget's image, run from a command slot. The bright
// part of the source is drawn into a chain of smaller level targets (A), blurred there by a separable
// 16-tap Gaussian (horizontally into B, back vertically into A) and added onto the source, which is
// written into whatever target is current when the slot runs.
//
// The level targets are never cleared: each frame's bright image is blended over them with the given
// alpha, so an alpha below 1 leaves a trail. The pass sequence draws nothing and changes no state when
// the source, a level target or constant block, the current target or one of its shaders is missing;
// afterwards the current target, the blend index and the samplers of slots 0-2 are those it found (the
// constant buffers bound are the filter's). Game thread only.

#include "render/device/gpu_buffers.h"
#include "render/device/gpu_textures.h"
#include "render/script/draw_command_slot.h"

#include <array>
#include <functional>
#include <memory>

#include "sqrat.h"

namespace Torvan {

class RenderTarget;

inline constexpr int kBloomMaxLevels = 3;

// The constant blocks of the passes, as the shaders read them.
using BrightPassBlock = std::array<float, 4>;  // threshold, scale, alpha, reserved
using BlurBlock = std::array<float, 12>;       // weights 0-7, second-row offset (x, y), tap step (x, y)
using BloomWeights = std::array<float, 8>;

// g(k) = exp(-0.5 (2k + 1)^2 / spread), normalised so that both sides of the 16 taps sum to 1; a spread
// that is not positive gives all the weight to the nearest taps.
BloomWeights MakeBloomWeights(float spread);
// scale = 1 / (1 - threshold) below 0.99, else 1.
BrightPassBlock MakeBrightPassBlock(float threshold, float alpha);
// Offset 8 / side and step 0.5 / side along the pass's axis, for a level of width x height texels.
BlurBlock MakeBlurBlock(const BloomWeights& weights, bool horizontal, float width, float height);

class Filter {
 public:
  // Levels above 3 act as 3; a source without a texture, levels below 1, a width that gives no pixels
  // or sides above 16384 leave the filter drawing nothing.
  void InitBloom(const RenderTarget& source, int width, int levels, float spread, float intensity,
                 float alpha, float threshold);
  // The script method: a source that is no RenderTarget instance changes nothing.
  void InitBloomFromScript(Sqrat::Object source, int width, int levels, float spread, float intensity,
                           float alpha, float threshold);
  void ConnectRenderSlot(const DrawCommandRef& slot, int order);
  // Runs the pass sequence, when one was built.
  void Render() const {
    if (passes_) passes_();
  }

  std::shared_ptr<Brel::D3D11RenderTarget> source;
  // A(i) at 2i, B(i) at 2i + 1.
  std::array<std::shared_ptr<Brel::D3D11RenderTarget>, 2 * kBloomMaxLevels> levelTargets;
  // The passes' constant blocks, written once by InitBloom, so that a frame only binds them. The blur
  // blocks of level i: horizontal at 2i, vertical at 2i + 1.
  std::shared_ptr<vemra::gpu::Buffer> brightBlock, composeBlock;
  std::array<std::shared_ptr<vemra::gpu::Buffer>, 2 * kBloomMaxLevels> blurBlocks;

 private:
  std::function<void()> passes_;
  SlotConnection connection_;
};

// Binds "Filter" into `torvan`.
void RegisterFilterClass(Sqrat::Table torvan);

}  // namespace Torvan
