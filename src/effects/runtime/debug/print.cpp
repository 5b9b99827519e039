#include "effects/runtime/debug/print.h"

#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/logger.h"
#include "effects/runtime/graphics/graphics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace Ov {

namespace {

sPrint* gPrint = nullptr;

constexpr Color kOpaqueWhite(0xFFFFFFFFu);

bool IsShiftJisLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool IsShiftJisTrail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Moves the cursor over the text: a line feed to the next line's start, every other character by 8 per
// column it takes.
void Advance(sPrint::Cursor& cursor, const char* text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  while (*p != 0) {
    int columns = 0;
    int bytes = 1;
    if (*p == 0x0A) {
      cursor.cursorY = std::int16_t(cursor.cursorY + 16);
      cursor.cursorX = cursor.lineStartX;
      ++p;
      continue;
    }
    if (*p < 0x80)
      columns = 1;
    else if (IsShiftJisLead(*p) && IsShiftJisTrail(p[1]))
      columns = 2, bytes = 2;
    else if (*p >= 0xA1 && *p <= 0xDF)
      columns = 1;
    cursor.cursorX = std::int16_t(cursor.cursorX + 8 * columns);
    p += bytes;
  }
}

bool IsGlyph(std::uint8_t b) { return b >= 0x21 && b <= 0x7F; }

}  // namespace

sPrint::sPrint() : area_(std::make_unique<Block[]>(kAreaBytes / sizeof(Block))) {
  commands.reserve(kCommandCapacity);
  gPrint = this;
}

sPrint::~sPrint() {
  clearCommands();
  if (gPrint == this) gPrint = nullptr;
}

sPrint* sPrint::Instance() { return gPrint; }

void sPrint::printf(const char* format, ...) {
  char buffer[cPrintCommand::kTextBytes];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  print(buffer, &kOpaqueWhite);
}

void sPrint::print(const char* text, const Color* colour) {
  if (text == nullptr) return;
  Guard guard(mutex());
  if (areaCursor_ + kCommandStep > kAreaBytes) {
    if (!fullReported_) {
      fullReported_ = true;
      if (sLogger* logger = sLogger::Instance())
        logger->warning("sPrint::print: command area full, text dropped until the next frame");
    }
    return;
  }
  auto* command = new (reinterpret_cast<std::byte*>(area_.get()) + areaCursor_) cPrintCommand;
  areaCursor_ += kCommandStep;
  Cursor& cursor = cursors[std::min<std::uint32_t>(currentCursor, kCursorCount - 1)];
  std::strncpy(command->text, text, cPrintCommand::kTextBytes - 1);
  command->x = std::int16_t(cursor.originX + cursor.cursorX);
  command->y = std::int16_t(cursor.originY + cursor.cursorY);
  command->colour = colour != nullptr ? *colour : kOpaqueWhite;
  if (sGraphics* graphics = sGraphics::Instance(); graphics != nullptr && graphics->drawHook) {
    const sCamera* cameras = sCamera::Instance();
    const std::uint32_t mask = 1u << (cameras != nullptr ? cameras->defaultLayer & 31u : 0u);
    graphics->drawHook(drawPass, orderOverride != 0xFFFF ? orderOverride : 0, mask,
                       static_cast<DrawFunction>(&cPrintCommand::render), command);
  }
  commands.push_back(command);
  Advance(cursor, command->text);
}

void sPrint::clearCommands() {
  for (cPrintCommand* command : commands) command->~cPrintCommand();
  commands.clear();
  areaCursor_ = 0;
}

void sPrint::endFrame() {
  Guard guard(mutex());
  clearCommands();
  fullReported_ = false;
  currentCursor = 0;
  cursors[0].originX = 0;
  cursors[0].originY = 0;
  cursors[0].cursorX = 16;
  cursors[0].cursorY = 16;
  cursors[0].lineStartX = 16;
  orderOverride = 0xFFFF;
}

void cPrintCommand::render() {
  sGraphics* graphics = sGraphics::Instance();
  const sPrint* printer = sPrint::Instance();
  if (graphics == nullptr || printer == nullptr || graphics->referenceHeight == 0) return;
  const float s =
      float(graphics->screenHeight != 0 ? graphics->screenHeight : 1080) / float(graphics->referenceHeight);
  const bool small = s <= 1.0f;
  Halvex::CFileTexture* font = small ? printer->smallFont : printer->largeFont;
  if (font == nullptr || !font->texture || font->texture->width == 0 || font->texture->height == 0) {
    if (sLogger* logger = sLogger::Instance()) logger->warning("cPrintCommand::render: テクスチャ未設定");
    return;
  }
  const std::size_t length = strnlen(text, kTextBytes);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  const auto glyphs = std::uint32_t(std::count_if(bytes, bytes + length, IsGlyph));
  if (glyphs == 0) return;

  Brel::D3D11Graphics::GetContext().SetRasterizerState(Brel::D3D11Graphics::State().states.rasterizer[0]);
  static constexpr cShadeParam kWhite{{1, 1, 1}, 1, 0, 0.2f, 0, 0, 0};
  const std::uint8_t variant = graphics->setMaterial(2, font, &kWhite);
  graphics->setShaderConstants(variant, true, &kWhite);
  {
    cScopedMapTempVB<kFormatPositionColorUv> map(graphics->resources(), 4 * glyphs);
    VertexPositionColorUv* out = map.data<VertexPositionColorUv>();
    if (out == nullptr) return;
    const float unit = small ? 1.0f : 1.5f;
    const float cellU = 8 * unit / float(font->texture->width);
    const float cellV = 16 * unit / float(font->texture->height);
    const float w = 8 * s, h = 16 * s;
    const VertexColor c(colour);
    const float lineStart = float(x) * s;
    float penX = lineStart, penY = float(y) * s;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t b = bytes[i];
      if (IsGlyph(b)) {
        const float u0 = float(b & 15) * cellU, v0 = float((b >> 4) - 2) * cellV;
        const float u1 = u0 + cellU, v1 = v0 + cellV;
        *out++ = {{penX, penY, 0}, c, u0, v0};
        *out++ = {{penX + w, penY, 0}, c, u1, v0};
        *out++ = {{penX + w, penY + h, 0}, c, u1, v1};
        *out++ = {{penX, penY + h, 0}, c, u0, v1};
      }
      if (b == 0x0A) {
        penX = lineStart;
        penY += h;
      } else {
        penX += w;
      }
    }
  }
  graphics->bindQuadIndices();
  graphics->draw(6 * glyphs, 2);
}

}  // namespace Ov
