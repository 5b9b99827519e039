#pragma once

// Ov::sPrint, debug text on the screen with a fixed-size bitmap font. Sixteen cursors lay text out in
// the 720-high reference space; every print stores an Ov::cPrintCommand in a fixed command area and
// registers its `render` through the graphics draw hook. The font sheet is 16 x 6 cells, one per byte
// 0x20-0x7F (row 0 holds 0x20-0x2F), 8 x 16 texels each in the small font and 12 x 24 in the large one,
// which is chosen when the screen is taller than the reference.
//
// Prints take the singleton's lock and may come from any thread; render runs on the game thread in
// the render step and reads only its own command. The area holds kCommandCapacity commands: endFrame,
// which the host calls once the list the hook filled has been drawn (debug_drain.h), empties it and
// puts the cursors back; while it is full a print is refused, with one warning until then.

#include "effects/runtime/core/object.h"
#include "effects/runtime/gpu/file_texture.h"
#include "effects/runtime/math/color.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ov {

class cPrintCommand : public Object {
 public:
  static constexpr std::size_t kTextBytes = 256;

  // Draws the text from the current font as screen-space quads.
  void render();

  char text[kTextBytes] = {};  // NUL-terminated
  std::int16_t x = 0;          // reference space
  std::int16_t y = 0;
  Color colour;
};

class sPrint : public Singleton {
 public:
  static constexpr std::uint32_t kCursorCount = 16;
  static constexpr std::size_t kAreaBytes = 0x43000;
  // Commands sit at 16-byte steps.
  static constexpr std::size_t kCommandStep = (sizeof(cPrintCommand) + 15) & ~std::size_t(15);
  static constexpr std::size_t kCommandCapacity = kAreaBytes / kCommandStep;

  struct Cursor {
    std::int16_t originX = 0;
    std::int16_t originY = 0;
    std::int16_t cursorX = 0;
    std::int16_t cursorY = 0;
    std::int16_t lineStartX = 0;
  };

  sPrint();
  ~sPrint() override;
  sPrint(const sPrint&) = delete;
  sPrint& operator=(const sPrint&) = delete;

  // The live printer, or null.
  static sPrint* Instance();

  // Formats (at most 255 characters, the rest cut) and prints in opaque white.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Prints at the current cursor and moves it over the text: a line feed goes down 16 to the line
  // start, any other character right by 8 per column (Shift-JIS double bytes take two columns). A null
  // colour is opaque white.
  void print(const char* text, const Color* colour);
  // Empties the command area and the command list and puts the cursors back as a new frame wants them:
  // cursor 0 current, cursor 0 at origin (0, 0) with its pen and line start at (16, 16).
  void endFrame();

  // The fonts are the host's; nothing here owns them.
  Halvex::CFileTexture* smallFont = nullptr;
  Halvex::CFileTexture* largeFont = nullptr;
  std::array<Cursor, kCursorCount> cursors{};
  std::uint8_t currentCursor = 0;  // above 15 uses cursor 15
  std::vector<cPrintCommand*> commands;
  std::uint8_t drawPass = 0;
  std::uint16_t orderOverride = 0xFFFF;  // 0xFFFF: order 0

 private:
  struct alignas(16) Block {
    std::byte bytes[16];
  };

  void clearCommands();

  std::unique_ptr<Block[]> area_;
  std::size_t areaCursor_ = 0;  // byte offset of the next free command
  bool fullReported_ = false;
};

}  // namespace Ov
