#pragma once

// Font pictures the engine's text classes read: the font texture (a 32-bit BMP whose four channels
// hold four planes of glyphs, with the glyph table appended after the bitmap) and a digit strip for
// numbers. Glyphs are rendered with FreeType; character codes are CP932 (iconv).

#include "image_files.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::assets {

// One glyph of the table: the CP932 code and its record (texels; channel 0-3 = blue, green, red, alpha).
struct FontGlyphEntry {
  std::uint16_t code = 0;
  std::uint16_t x = 0, y = 0;
  std::uint8_t width = 0, height = 0, top = 0, channel = 0;
};

// The glyph table as the engine reads it, appended to `bitmap` (whose file-size field must already be
// the bitmap's length).
Bytes AppendFontTable(Bytes bitmap, std::uint8_t size, std::uint8_t margin,
                      const std::vector<FontGlyphEntry>& glyphs);

// The CP932 bytes of UTF-8 text; empty with `error` set when a character has no CP932 form.
std::string ToCp932(std::string_view utf8, std::string* error = nullptr);

struct FontOptions {
  std::string fontPath;      // an outline font FreeType reads
  std::uint32_t size = 24;   // pixels
  std::uint32_t margin = 1;  // empty texels around each glyph cell (cells are advance + 2 x margin wide)
  std::string characters;    // UTF-8; each distinct character becomes one glyph
};

struct FontTextureFile {
  Bytes file;
  std::uint32_t glyphCount = 0;
  std::uint32_t width = 0, height = 0;
};

// Renders, packs and writes the font texture. False with `error` set when the font cannot be read, a
// character has no CP932 code, or the glyphs do not fit a 4096-texel-high texture.
bool WriteFontTexture(const FontOptions& options, FontTextureFile& out, std::string& error);

// A PNG of the ten digits side by side, 0 first, white with coverage alpha, each cell cellWidth x
// cellHeight. False with `error` set when the font cannot be read.
bool WriteDigitStrip(const std::string& fontPath, std::uint32_t size, Bytes& out, std::uint32_t& cellWidth,
                     std::uint32_t& cellHeight, std::string& error);

}  // namespace vemra::assets
