#pragma once

// Whether the window's framebuffer shades as the back buffer's texture does. A software rasteriser may
// take a path of its own for the window's storage: llvmpipe (Mesa 22.3) runs rectangles (two triangles of
// a list) into a target with neither depth nor stencil storage through a fixed-point shader path that
// multiplies a colour by the wrong channel where the shader multiplies it by its alpha, so premultiplied
// output comes back wrong (rgb squared), while the same draw into a texture is right. Offscreen windows
// get stencil storage to stay off that path (platform/window); the probe guards against such faults in
// drivers still unknown: it draws a premultiplying rectangle into the window and reads it back.

#include <epoxy/gl.h>

namespace vemra::gpu::gl {

// Draws into the window's framebuffer (bound as 0) of `width` x `height` pixels over its bottom-left
// corner, at most 8 x 8 pixels, and leaves GL's framebuffer, program, vertex array, array buffer,
// viewport, scissor test, blend, masks, depth and stencil tests, cull face and polygon mode changed: the
// caller applies its own again. The window's picture there is lost.
bool WindowShadesLikeTextures(int width, int height);

}  // namespace vemra::gpu::gl
