#include "render/script/text_layout.h"

#include <algorithm>
#include <cmath>

namespace Torvan {

namespace {

constexpr float kRubyDivisor = 2.0f;

bool IsLeadByte(std::uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }

// Characters from `p` up to the next "]" (or the end), a double-byte one counting once.
std::uint32_t CountUntilClose(std::string_view text, std::size_t p) {
  std::uint32_t count = 0;
  while (p < text.size() && text[p] != ']') {
    p += IsLeadByte(std::uint8_t(text[p])) && p + 1 < text.size() ? 2 : 1;
    ++count;
  }
  return count;
}

enum class Mode { Normal, RubyBase, RubyText, VerticalRun };

class Layouter {
 public:
  Layouter(const FontTexture& font, const TextStyle& style, TextLayout& layout)
      : font_(font), style_(style), out_(layout), size_(font.Size()) {}

  void Run(std::string_view text) {
    out_.vertices.resize((std::size_t(out_.glyphCount) + text.size()) * 4);
    const float lineExtent = font_.Margin() * 2 + size_;
    (style_.vertical ? out_.width : out_.height) = lineExtent;
    ReturnToNormal(out_.penX, out_.penY);
    std::size_t p = 0;
    while (p < text.size()) {
      const std::uint8_t byte = std::uint8_t(text[p]);
      const bool hasNext = p + 1 < text.size();
      const char next = hasNext ? text[p + 1] : '\0';
      if (IsLeadByte(byte) && hasNext) {
        Emit(std::uint16_t(byte << 8 | std::uint8_t(next)));
        p += 2;
      } else if (byte == '\\') {
        p += 2;  // a trailing "\" goes with the end of the text
        if (next == 'R' || next == 'r') {
          if (mode_ != Mode::RubyBase) {
            baseStart_ = penX_;
            mode_ = Mode::RubyBase;
          }
          ++p;  // the "[" after the letter
        } else if (next == 'T' || next == 't') {
          StartVerticalRun(text, p);
          ++p;
        } else if (next == 'n') {
          LineBreak();
        }
      } else if (byte == '|' && mode_ == Mode::RubyBase) {
        StartRubyText(text, p + 1);
        ++p;
      } else if (byte == ']' && (mode_ == Mode::RubyText || mode_ == Mode::VerticalRun)) {
        ReturnToNormal(returnX_, returnY_);
        ++p;
      } else {
        Emit(byte);
        ++p;
      }
    }
    if (out_.glyphCount > 0) {
      const float last = out_.vertices[std::size_t(out_.glyphCount) * 4 - 1].x;
      float& extent = style_.vertical ? out_.height : out_.width;
      extent = std::max(extent, last);
    } else {
      out_.width = out_.height = 0;
    }
    out_.penX = penX_;
    out_.penY = penY_;
  }

 private:
  void ReturnToNormal(float x, float y) {
    mode_ = Mode::Normal;
    penX_ = x;
    penY_ = y;
    spacing_ = style_.characterSpacing;
    scale_ = 1;
    verticalGlyphs_ = false;
  }

  void LineBreak() {
    const float advance = size_ + style_.lineSpacing;
    if (style_.vertical) {
      out_.height = std::max(out_.height, penX_);
      out_.width += advance;
    } else {
      out_.width = std::max(out_.width, penX_);
      out_.height += advance;
    }
    penX_ = 0;
    penY_ += advance;
  }

  // At "|": spreads the ruby characters over the base (pen x at the base's end).
  void StartRubyText(std::string_view text, std::size_t rubyStart) {
    const std::uint32_t count = CountUntilClose(text, rubyStart);
    const float available =
        (penX_ - spacing_ - baseStart_) - (size_ - style_.characterSpacing) * float(count) / kRubyDivisor;
    returnX_ = penX_;
    returnY_ = penY_;
    const float gap = count > 0 ? std::ceil(available / float(count)) : 0;
    if (count > 0 && gap >= style_.characterSpacing / kRubyDivisor) {
      spacing_ = gap;
      penX_ = baseStart_ + gap * 0.5f;
    } else {
      // Also with no ruby characters: nothing is drawn, and nothing is divided by their count.
      spacing_ = style_.characterSpacing / kRubyDivisor;
      penX_ = baseStart_ + available * 0.5f;
    }
    penY_ = returnY_ - size_ / kRubyDivisor;
    scale_ = 1 / kRubyDivisor;
    mode_ = Mode::RubyText;
  }

  // At "\T": `p` is the index of the character after the letter.
  void StartVerticalRun(std::string_view text, std::size_t p) {
    returnX_ = size_ + penX_ + spacing_;
    returnY_ = penY_;
    verticalGlyphs_ = true;
    const std::uint32_t count = CountUntilClose(text, std::min(p, text.size()));
    penY_ += size_ * 0.25f * float(count + 1) + 1;
    mode_ = Mode::VerticalRun;
  }

  void Emit(std::uint16_t code) {
    const FontGlyph& g = font_.Glyph(code);
    const float s = scale_, w = g.width * s, top = g.top * s, bottom = (g.top + g.height) * s;
    const float iw = font_.InverseWidth(), ih = font_.InverseHeight();
    const float u0 = g.x * iw, u1 = (g.x + g.width) * iw, v0 = g.y * ih, v1 = (g.y + g.height) * ih;
    const std::uint32_t mask = ChannelMask(g.channel);
    float upper = 0, lower = 0;
    if (style_.gradation && size_ != 0) {
      upper = (g.top - font_.Margin()) / size_;
      lower = (g.top + g.height - font_.Margin()) / size_;
    }
    GlyphVertex* quad = &out_.vertices[std::size_t(out_.glyphCount) * 4];
    const float x = penX_, y = penY_;
    if (!verticalGlyphs_) {
      quad[0] = {x, y + top, 0, mask, u0, v0, upper};
      quad[1] = {x + w, y + top, 0, mask, u1, v0, upper};
      quad[2] = {x, y + bottom, 0, mask, u0, v1, lower};
      quad[3] = {x + w, y + bottom, 0, mask, u1, v1, lower};
      penX_ += w + spacing_;
    } else {
      quad[0] = {x + top, y, 0, mask, u0, v0, upper};
      quad[1] = {x + top, y - w, 0, mask, u1, v0, upper};
      quad[2] = {x + bottom, y, 0, mask, u0, v1, lower};
      quad[3] = {x + bottom, y - w, 0, mask, u1, v1, lower};
      penY_ -= w + spacing_;
    }
    ++out_.glyphCount;
  }

  const FontTexture& font_;
  const TextStyle& style_;
  TextLayout& out_;
  const float size_;
  Mode mode_ = Mode::Normal;
  float penX_ = 0, penY_ = 0;
  float returnX_ = 0, returnY_ = 0;
  float baseStart_ = 0;
  float spacing_ = 0;
  float scale_ = 1;
  bool verticalGlyphs_ = false;
};

}  // namespace

std::uint32_t ChannelMask(std::uint8_t channel) {
  static constexpr std::uint32_t kMasks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  return kMasks[channel < 4 ? channel : 0];
}

void LayoutText(const FontTexture& font, std::string_view text, const TextStyle& style, TextLayout& layout) {
  Layouter(font, style, layout).Run(text);
}

}  // namespace Torvan
