#pragma once

// Torvan::FontTexture: a prerendered bitmap font. One picture file holds the glyph bitmap and, directly
// after it, a glyph table mapping 16-bit character codes to rectangles of the bitmap:
//
//   offset 2 (the BMP file-size field)  u32 L, where the table starts
//   L      u8 size, u8 margin, u16 N
//   L + 4  N u16 codes: a single-byte character as its byte, a double-byte one as lead x 256 + trail
//   then   N 8-byte glyph records in the order of the codes; the file ends right after them
//
// Glyphs of four planes share one texture: a record's channel (0-3) picks blue, green, red or alpha.
// Game thread only.

#include "render/device/gpu_textures.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "sqrat.h"

namespace Brel {
class PackageReader;
}

namespace Torvan {

struct FontGlyph {
  std::uint16_t x = 0;     // left edge in the texture, texels
  std::uint16_t y = 0;     // top edge
  std::uint8_t width = 0;  // also the advance
  std::uint8_t height = 0;
  std::uint8_t top = 0;      // from the line's top to the glyph's top, pixels
  std::uint8_t channel = 0;  // 0-3
};
static_assert(sizeof(FontGlyph) == 8);

inline constexpr std::uint32_t kFontCodes = 65536;

// A font's glyph table as read from a file, apart from its texture.
struct FontTable {
  float size = 0;
  float margin = 0;
  std::vector<std::uint16_t> index = std::vector<std::uint16_t>(kFontCodes);  // code -> glyph number
  std::vector<FontGlyph> glyphs = std::vector<FontGlyph>(1);  // glyph 0 is all zero until a load
};

// Reads the table that starts at the offset in the file-size field. False when that offset is not
// inside the file or the table does not end exactly at the file's end; `table` is then unchanged.
bool ReadFontTable(Brel::PackageReader& reader, FontTable& table);

class FontTexture : public std::enable_shared_from_this<FontTexture> {
 public:
  // Loads the texture and the glyph table. A successful load replaces texture, size, margin, index and
  // glyphs together (codes of an earlier font map to glyph 0 again); a failed one changes nothing.
  bool Load(const char* path);
  // For native users that build a font in memory: the table and the texture's texel size.
  void Assign(FontTable table, std::shared_ptr<Brel::D3D11Texture> texture, float textureWidth,
              float textureHeight);

  float Size() const { return table_.size; }
  float InverseWidth() const { return inverseWidth_; }
  float InverseHeight() const { return inverseHeight_; }
  float Margin() const { return table_.margin; }
  // The record of `code`; glyph 0 when the index names a glyph the table does not have.
  const FontGlyph& Glyph(std::uint16_t code) const {
    const std::uint16_t number = table_.index[code];
    return number < table_.glyphs.size() ? table_.glyphs[number] : table_.glyphs[0];
  }
  std::size_t GlyphCount() const { return table_.glyphs.size(); }
  int GlyphCountProperty() const { return int(table_.glyphs.size()); }
  const std::shared_ptr<Brel::D3D11Texture>& Texture() const { return texture_; }

 private:
  FontTable table_;
  float inverseWidth_ = 0;
  float inverseHeight_ = 0;
  std::shared_ptr<Brel::D3D11Texture> texture_;
};

// Binds "FontTexture" into `torvan`.
void RegisterFontTextureClass(Sqrat::Table torvan);

}  // namespace Torvan
