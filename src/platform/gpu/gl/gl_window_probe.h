#pragma once

// Whether the window's framebuffer shades as the back buffer's texture does. A software rasteriser may
// take a path of its own for the window's 8-bit BGRA storage: llvmpipe (Mesa 22.3) runs rectangles (two
// triangles of a list) there through a fixed-point shader path that multiplies a colour by its own rgb
// where the shader multiplies it by its alpha, so premultiplied output comes back as rgb squared, while the
// same draw into a texture is right. The probe draws such a rectangle into the window and reads it back.

#include <epoxy/gl.h>

namespace vemra::gpu::gl {

// Draws into the window's framebuffer (bound as 0) of `width` x `height` pixels over its bottom-left
// corner, at most 8 x 8 pixels, and leaves GL's framebuffer, program, vertex array, array buffer,
// viewport, scissor test, blend, masks, depth and stencil tests, cull face and polygon mode changed: the
// caller applies its own again. The window's picture there is lost.
bool WindowShadesLikeTextures(int width, int height);

}  // namespace vemra::gpu::gl
