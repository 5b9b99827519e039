// Font textures and the text laid out with them: the input is read as a font texture's appended glyph
// table, then laid out as CP932 text (ruby, vertical runs and escapes included), across and down, with
// that font when its table read, else with a font of one glyph.
#include "fuzz_support.h"
#include "host/package/package_reader.h"
#include "render/script/font_texture.h"
#include "render/script/text_layout.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzz::EnterScratchFolder();
  vemra::fuzz::WriteInput(data, size);
  Torvan::FontTable table;
  Brel::PackageReader reader;
  if (reader.Open(vemra::fuzz::kInputName)) Torvan::ReadFontTable(reader, table);
  Torvan::FontTexture font;
  font.Assign(std::move(table), nullptr, 64, 64);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool vertical : {false, true}) {
    Torvan::TextLayout layout;
    Torvan::LayoutText(font, text, {.vertical = vertical}, layout);
  }
  return 0;
}
