#include "font_files.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <map>
#include <memory>

namespace vemra::assets {

namespace {

void PutU16(Bytes& out, std::uint32_t value) {
  out.push_back(std::uint8_t(value));
  out.push_back(std::uint8_t(value >> 8));
}

// The code points of UTF-8 text with the bytes of each; false at an invalid sequence.
bool SplitUtf8(std::string_view text, std::vector<std::pair<char32_t, std::string>>& out) {
  for (std::size_t p = 0; p < text.size();) {
    const std::uint8_t lead = std::uint8_t(text[p]);
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    if (length == 0 || p + length > text.size()) return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const std::uint8_t next = std::uint8_t(text[p + i]);
      if ((next >> 6) != 2) return false;
      code = code << 6 | (next & 0x3F);
    }
    out.emplace_back(code, std::string(text.substr(p, length)));
    p += length;
  }
  return true;
}

struct Iconv {
  iconv_t handle = iconv_open("CP932", "UTF-8");
  ~Iconv() {
    if (handle != iconv_t(-1)) iconv_close(handle);
  }
};

struct FreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeType() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  bool Open(const std::string& path, std::uint32_t size, std::string& error) {
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, size) != 0) {
      error = "cannot read the font " + path;
      return false;
    }
    return true;
  }
};

// A rendered glyph: coverage in a cell of the line's height, `advance` wide.
struct Rendered {
  std::uint16_t code = 0;
  std::uint32_t advance = 0;
  std::uint32_t cellHeight = 0;
  std::uint32_t inkTop = 0, inkBottom = 0;  // rows of the cell that hold ink (bottom exclusive)
  std::vector<std::uint8_t> coverage;       // advance x cellHeight
};

bool Render(FreeType& ft, char32_t character, std::uint32_t size, Rendered& out) {
  if (FT_Load_Char(ft.face, character, FT_LOAD_RENDER) != 0) return false;
  const FT_GlyphSlot slot = ft.face->glyph;
  const int ascender = int(ft.face->size->metrics.ascender >> 6);
  // Scale the baseline so ascender + descender fill exactly `size` rows.
  const int descender = int(-(ft.face->size->metrics.descender >> 6));
  const int baseline = ascender * int(size) / std::max(1, ascender + descender);
  out.advance = std::uint32_t(std::max<long>(1, (slot->advance.x + 32) >> 6));
  out.cellHeight = size;
  out.coverage.assign(std::size_t(out.advance) * size, 0);
  out.inkTop = size;
  out.inkBottom = 0;
  const FT_Bitmap& bitmap = slot->bitmap;
  for (unsigned row = 0; row < bitmap.rows; ++row)
    for (unsigned column = 0; column < bitmap.width; ++column) {
      const int x = slot->bitmap_left + int(column), y = baseline - slot->bitmap_top + int(row);
      if (x < 0 || y < 0 || x >= int(out.advance) || y >= int(size)) continue;
      const std::uint8_t value = bitmap.buffer[row * bitmap.pitch + column];
      if (value == 0) continue;
      out.coverage[std::size_t(y) * out.advance + x] = value;
      out.inkTop = std::min(out.inkTop, std::uint32_t(y));
      out.inkBottom = std::max(out.inkBottom, std::uint32_t(y) + 1);
    }
  if (out.inkBottom <= out.inkTop) out.inkTop = out.inkBottom = 0;
  return true;
}

}  // namespace

Bytes AppendFontTable(Bytes bitmap, std::uint8_t size, std::uint8_t margin,
                      const std::vector<FontGlyphEntry>& glyphs) {
  bitmap.push_back(size);
  bitmap.push_back(margin);
  PutU16(bitmap, std::uint32_t(glyphs.size()));
  for (const FontGlyphEntry& g : glyphs) PutU16(bitmap, g.code);
  for (const FontGlyphEntry& g : glyphs) {
    PutU16(bitmap, g.x);
    PutU16(bitmap, g.y);
    bitmap.insert(bitmap.end(), {g.width, g.height, g.top, g.channel});
  }
  return bitmap;
}

std::string ToCp932(std::string_view utf8, std::string* error) {
  Iconv converter;
  if (converter.handle == iconv_t(-1)) {
    if (error) *error = "iconv has no CP932";
    return {};
  }
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size(), outLeft = out.size();
  char* cursor = out.data();
  if (iconv(converter.handle, &in, &inLeft, &cursor, &outLeft) == std::size_t(-1)) {
    if (error) *error = "text without a CP932 form at byte " + std::to_string(utf8.size() - inLeft);
    return {};
  }
  out.resize(out.size() - outLeft);
  return out;
}

bool WriteFontTexture(const FontOptions& options, FontTextureFile& out, std::string& error) {
  std::vector<std::pair<char32_t, std::string>> characters;
  if (!SplitUtf8(options.characters, characters)) {
    error = "the character list is not UTF-8";
    return false;
  }
  if (options.size == 0 || options.size + 2 * options.margin > 255) {
    error = "font size out of range";
    return false;
  }
  FreeType ft;
  if (!ft.Open(options.fontPath, options.size, error)) return false;
  std::map<std::uint16_t, Rendered> glyphs;  // by code: each character once, in code order
  for (const auto& [character, bytes] : characters) {
    const std::string code = ToCp932(bytes, &error);
    if (code.empty() || code.size() > 2) {
      error = "no CP932 code for U+" + std::to_string(std::uint32_t(character));
      return false;
    }
    const std::uint16_t key = code.size() == 1
                                  ? std::uint8_t(code[0])
                                  : std::uint16_t(std::uint8_t(code[0]) << 8 | std::uint8_t(code[1]));
    if (glyphs.count(key)) continue;
    Rendered rendered;
    rendered.code = key;
    if (!Render(ft, character, options.size, rendered)) {
      error = "FreeType cannot render U+" + std::to_string(std::uint32_t(character));
      return false;
    }
    if (rendered.advance + 2 * options.margin > 255) rendered.advance = 255 - 2 * options.margin;
    glyphs.emplace(key, std::move(rendered));
  }

  // Shelves of the line's height (rows cut to the ink plus the margin) through four channel planes;
  // the smallest power-of-two height that holds them all.
  const std::uint32_t m = options.margin;
  const std::uint32_t width = glyphs.size() > 256 ? 512 : 256;
  std::vector<FontGlyphEntry> entries;
  std::uint32_t height = 16;
  for (;; height *= 2) {
    if (height > 4096) {
      error = "the glyphs do not fit a 4096-texel-high texture";
      return false;
    }
    entries.clear();
    std::uint32_t x = 0, y = 0, shelf = 0, channel = 0;
    bool fits = true;
    for (const auto& [code, g] : glyphs) {
      const std::uint32_t top = g.inkBottom > g.inkTop ? g.inkTop : 0;
      const std::uint32_t rows = (g.inkBottom > g.inkTop ? g.inkBottom - g.inkTop : 0) + 2 * m;
      const std::uint32_t columns = g.advance + 2 * m;
      if (x + columns > width) {
        x = 0;
        y += shelf;
        shelf = 0;
      }
      if (rows > height) {
        fits = false;
        break;
      }
      if (y + rows > height) {
        x = y = shelf = 0;
        if (++channel == 4) {
          fits = false;
          break;
        }
      }
      entries.push_back({code, std::uint16_t(x), std::uint16_t(y), std::uint8_t(columns), std::uint8_t(rows),
                         std::uint8_t(top), std::uint8_t(channel)});
      x += columns;
      shelf = std::max(shelf, rows);
    }
    if (fits) break;
  }

  Rgba picture(width, height);
  static constexpr int kByteOfChannel[4] = {2, 1, 0, 3};  // blue, green, red, alpha of RGBA bytes
  for (const FontGlyphEntry& e : entries) {
    const Rendered& g = glyphs.at(e.code);
    for (std::uint32_t row = 0; row + 2 * m < e.height; ++row)
      for (std::uint32_t column = 0; column < g.advance; ++column) {
        const std::uint8_t value = g.coverage[std::size_t(e.top + row) * g.advance + column];
        picture.At(e.x + m + column, e.y + m + row)[kByteOfChannel[e.channel]] = value;
      }
  }
  out.file =
      AppendFontTable(WriteBmp32Bitfields(picture), std::uint8_t(options.size), std::uint8_t(m), entries);
  out.glyphCount = std::uint32_t(entries.size());
  out.width = width;
  out.height = height;
  return true;
}

bool WriteDigitStrip(const std::string& fontPath, std::uint32_t size, Bytes& out, std::uint32_t& cellWidth,
                     std::uint32_t& cellHeight, std::string& error) {
  FreeType ft;
  if (!ft.Open(fontPath, size, error)) return false;
  Rendered digits[10];
  cellWidth = 1;
  for (int d = 0; d < 10; ++d) {
    if (!Render(ft, char32_t('0' + d), size, digits[d])) {
      error = "FreeType cannot render the digits";
      return false;
    }
    cellWidth = std::max(cellWidth, digits[d].advance);
  }
  cellHeight = size;
  Rgba strip(cellWidth * 10, size);
  for (std::uint32_t d = 0; d < 10; ++d) {
    const Rendered& g = digits[d];
    const std::uint32_t shift = (cellWidth - g.advance) / 2;
    for (std::uint32_t y = 0; y < size; ++y)
      for (std::uint32_t x = 0; x < g.advance; ++x) {
        const std::uint8_t value = g.coverage[std::size_t(y) * g.advance + x];
        std::uint8_t* p = strip.At(d * cellWidth + shift + x, y);
        p[0] = p[1] = p[2] = 255;
        p[3] = value;
      }
  }
  out = WritePng(strip);
  return true;
}

}  // namespace vemra::assets
