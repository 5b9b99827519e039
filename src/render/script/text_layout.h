#pragma once

// Text layout of the String class: a CP932 byte string into glyph quads of a FontTexture.
//
// Escapes: "\n" breaks the line; "\R[base|ruby]" sets the ruby text at half size over the base;
// "\T[...]" sets a run turned a quarter against the text; any other "\" and the byte after it are
// dropped. Quads are 4 vertices (top-left, top-right, bottom-left, bottom-right of the unturned glyph).
// The layout never reads past the text: a lead byte in last place is a single-byte glyph and a
// trailing "\" is dropped.

#include "render/script/font_texture.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Torvan {

// 28 bytes, input layout 5: position, the channel mask (read as four unsigned normalised bytes, it
// picks the glyph's channel of the texel), texture coordinates and the gradation factor.
struct GlyphVertex {
  float x, y, z;
  std::uint32_t mask;
  float u, v, gradation;
};
static_assert(sizeof(GlyphVertex) == 28);

struct TextStyle {
  float characterSpacing = 0;
  float lineSpacing = 0;
  bool vertical = false;
  bool gradation = false;
};

struct TextLayout {
  std::vector<GlyphVertex> vertices;  // 4 per glyph
  std::uint32_t glyphCount = 0;
  float penX = 0, penY = 0;
  float width = 0, height = 0;

  void Clear() {
    glyphCount = 0;
    penX = penY = width = height = 0;
  }
};

// The channel mask of a glyph's channel number (0-3; others as 0).
std::uint32_t ChannelMask(std::uint8_t channel);

// Lays out `text` after the glyphs already in `layout`, from its stored pen.
void LayoutText(const FontTexture& font, std::string_view text, const TextStyle& style, TextLayout& layout);

}  // namespace Torvan
