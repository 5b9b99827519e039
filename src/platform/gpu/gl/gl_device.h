#pragma once

// The OpenGL 3.3 core backend (through libepoxy) of the GPU layer.
//
// How the Direct3D conventions of device.h are kept:
// - Every render target, the swap chain's back buffer included, is a texture drawn through a
//   framebuffer object, stored with its top row first (texel row 0 = top), the same order uploads and
//   read-backs use. Present blits the back buffer to the window flipped, scaled or centred. Where the
//   blit would be a plain copy, draws into the back buffer go into the window instead (upright: clip
//   control's lower-left origin, viewport and scissor rows counted from the bottom), until something
//   else needs the back buffer's texture; its picture is then copied out of the window once. A window
//   the driver shades otherwise than textures (probed before its first draw) takes no draws.
// - Clip space: with GL_ARB_clip_control the backend sets (GL_UPPER_LEFT, GL_ZERO_TO_ONE), which maps
//   Direct3D clip space onto that storage order unchanged. Without it, each vertex shader is wrapped:
//   its `main` is renamed and a new `main` negates gl_Position.y and maps z from 0..w to -w..w. That
//   flip mirrors the winding GL sees (clip control does not), and front faces are set up to match.
// - Viewport and scissor rectangles are given top-left and need no conversion in that storage order.
// - Clears set all write masks and disable the scissor test, then restore the bound state. A clear
//   reaches GL only when the texture is next drawn to, sampled, copied or read; a back buffer that
//   holds nothing but a clear is presented by clearing the window to its colour.
// - DepthClipEnable = false is GL_DEPTH_CLAMP.
// - BGRA8 and B5G5R5A1 upload through GL's BGRA formats; BC1-3 through S3TC when the driver has it,
//   else decoded to RGBA8 on the CPU (block_decompress.h).
// - A view's mip range is applied as the texture's base and max level when a draw samples it.
// - Constant buffers are uniform buffers. Vertex-stage register n uses binding point n and pixel-stage
//   register n binding point 14 + n. A block name that both shaders of a pair declare is one block in
//   GL and takes the vertex stage's binding, so pairs should name their blocks apart.
// - Staging resources live in CPU memory; copies into them read the GPU resource back at once.
//   Staging texture rows are 256-byte aligned: readers must use the mapped row pitch.
// GL calls happen only on the thread that holds the context. A texture or immutable buffer made on
// another thread keeps its contents until that thread next binds, clears, copies, draws or presents,
// and then gets its storage; other objects made elsewhere are refused. An object released elsewhere is
// deleted the same way.

#include "platform/gpu/device.h"

#include <string>

namespace vemra::platform {
class Window;
}

namespace vemra::gpu {

struct GlBackendOptions {
  bool allowClipControl = true;  // false forces the shader rewrite (tests both paths)
  bool allowS3tc = true;         // false forces the CPU block decoder
  // Held-back draws that differ only in the contents of vertex constant buffer 0 still reach GL as one
  // draw (see gl_draw_batch.h); false submits them at every such rewrite.
  bool batchConstants = true;
  // On drivers that rasterise on the CPU, a frame's draws go to the rasteriser in pieces of some
  // thousands of triangles instead of all at the present (batches of larger quads stay whole); false
  // keeps them whole (tests both paths).
  bool allowHandOverInPieces = true;
  // When the back buffer is the window's size and the draws into it need nothing the window lacks, they
  // go straight into the window and Present has nothing to copy; false always draws into the back
  // buffer's texture (tests both paths).
  bool allowDrawIntoWindow = true;
};

// What reached GL in a frame: draw calls, and binding changes applied to GL state. `Current` counts
// since the last present, `LastFrame` the frame the last present ended. `context` is a GL context or
// one that runs a GL context (Context::RunOnBackend), which these wait for.
struct GlFrameCounters {
  uint32_t draws = 0;
  uint32_t stateChanges = 0;
};
GlFrameCounters CurrentFrameCounters(Context& context);
GlFrameCounters LastFrameCounters(Context& context);

// Makes an OpenGL context on `window` (created with WindowDesc::opengl) current on the calling
// thread, with device, immediate context and swap chain. The window must outlive every object of the
// set. Returns an empty set with a reason in `error` when the context cannot be made.
DeviceSet CreateGlDeviceSet(platform::Window& window, const SwapChainDesc& desc,
                            const GlBackendOptions& options = {}, std::string* error = nullptr);

}  // namespace vemra::gpu
