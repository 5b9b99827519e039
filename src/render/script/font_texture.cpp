#include "render/script/font_texture.h"

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/package/package_reader.h"

namespace Torvan {

bool ReadFontTable(Brel::PackageReader& reader, FontTable& table) {
  const std::uint32_t fileSize = reader.GetSize();
  std::uint32_t start = 0;
  reader.Seek(2, 0);
  if (!reader.ReadU32(&start) || start >= fileSize) return false;
  reader.Seek(std::int32_t(start), 0);
  std::uint8_t size = 0, margin = 0;
  std::uint16_t count = 0;
  if (!reader.ReadU8(&size) || !reader.ReadU8(&margin) || !reader.ReadU16(&count)) return false;
  if (std::uint64_t(start) + std::uint64_t(count) * 10 + 4 != fileSize) return false;
  std::vector<std::uint16_t> codes(count);
  std::vector<FontGlyph> glyphs(count);
  const std::uint32_t codeBytes = std::uint32_t(count) * 2, glyphBytes = std::uint32_t(count) * 8;
  if (count > 0) {
    if (!reader.Read(codes.data(), codeBytes) || reader.GetLastCount() != codeBytes) return false;
    if (!reader.Read(glyphs.data(), glyphBytes) || reader.GetLastCount() != glyphBytes) return false;
  }
  // The file is little-endian, as is every machine this builds for; fields are read in place.
  table.size = size;
  table.margin = margin;
  std::fill(table.index.begin(), table.index.end(), 0);
  for (std::uint16_t i = 0; i < count; ++i) table.index[codes[i]] = i;  // a repeated code keeps its last
  table.glyphs = glyphs.empty() ? std::vector<FontGlyph>(1) : std::move(glyphs);
  return true;
}

bool FontTexture::Load(const char* path) {
  std::shared_ptr<Brel::D3D11Texture> texture = Brel::D3D11Texture::Create(path);
  if (!texture || texture->width == 0 || texture->height == 0) return false;
  Brel::PackageReader reader;
  if (!reader.Open(path)) return false;
  FontTable table;
  if (!ReadFontTable(reader, table)) return false;
  Assign(std::move(table), std::move(texture), 0, 0);
  return true;
}

void FontTexture::Assign(FontTable table, std::shared_ptr<Brel::D3D11Texture> texture, float textureWidth,
                         float textureHeight) {
  if (texture) {
    textureWidth = texture->width;
    textureHeight = texture->height;
  }
  table_ = std::move(table);
  if (table_.glyphs.empty()) table_.glyphs.resize(1);
  texture_ = std::move(texture);
  inverseWidth_ = textureWidth > 0 ? 1.0f / textureWidth : 0;
  inverseHeight_ = textureHeight > 0 ? 1.0f / textureHeight : 0;
}

void RegisterFontTextureClass(Sqrat::Table torvan) {
  Sqrat::Class<FontTexture, Sqrat::SharedPoolAllocator<FontTexture>> font(torvan.GetVM(), "FontTexture");
  font.Func("Load", &FontTexture::Load)
      .Prop("size", &FontTexture::Size)
      .Prop("width", &FontTexture::InverseWidth)
      .Prop("height", &FontTexture::InverseHeight)
      .Prop("glyph_count", &FontTexture::GlyphCountProperty);
  torvan.Bind("FontTexture", font);
}

}  // namespace Torvan
