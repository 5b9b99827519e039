#pragma once

// A synthetic font for layout tests: size 16, margin 2, a 256 x 128 texture, every glyph a record whose
// fields tell it apart.

#include "render/script/font_texture.h"
#include "render/script/text_layout.h"

#include <memory>

namespace text_test {

inline constexpr float kSize = 16, kMargin = 2;

// ASCII 'A'-'z' 10 wide, the code 0x889F (a double-byte character) 16 wide, '|' and ']' 4 wide, all
// 12 high with top 3; channel = code % 4.
inline std::shared_ptr<Torvan::FontTexture> MakeFont() {
  Torvan::FontTable table;
  table.size = kSize;
  table.margin = kMargin;
  auto add = [&](std::uint16_t code, std::uint8_t width) {
    table.index[code] = std::uint16_t(table.glyphs.size());
    table.glyphs.push_back({std::uint16_t(table.glyphs.size() * 16 % 256),
                            std::uint16_t(table.glyphs.size() / 16 * 16), width, 12, 3,
                            std::uint8_t(code % 4)});
  };
  for (int c = 'A'; c <= 'z'; ++c) add(std::uint16_t(c), 10);
  add(0x889F, 16);
  add('|', 4);
  add(']', 4);
  add('[', 4);
  auto font = std::make_shared<Torvan::FontTexture>();
  font->Assign(std::move(table), nullptr, 256, 128);
  return font;
}

}  // namespace text_test
