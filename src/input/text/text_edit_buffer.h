#pragma once
// The text-entry edit buffer: CP932 bytes with a cursor that always sits at a character start. A byte
// 0x81-0x9F or 0xE0-0xFF leads a two-byte character; any other byte is a character of its own, and so is
// a lead byte at the very end (the text may come from a script, so it may end in one). No operation
// reads past the end. Not thread-safe: the text-entry module holds its lock around every call.
#include <cstddef>
#include <string>
#include <string_view>

namespace Brel {

bool IsCp932LeadByte(unsigned char byte);

class TextEditBuffer {
 public:
  const std::string& Text() const { return text_; }
  std::size_t Cursor() const { return cursor_; }

  // Empty allows every byte.
  void SetAllowed(std::string_view allowed) { allowed_.assign(allowed); }

  // Inserts one character (one or two bytes) at the cursor and moves past it, only when every one of
  // its bytes is allowed. Returns whether it went in.
  bool InsertCharacter(std::string_view character);
  void MoveLeft();
  void MoveRight();
  void Delete();                        // the character at the cursor
  void Backspace();                     // the character before the cursor
  void SetText(std::string_view text);  // keeps the cursor, placed again inside the new text
  // Beyond the end: the end; below 0: 0; otherwise the start of the character holding byte n.
  void SetCursor(long long n);

 private:
  std::size_t CharacterLength(std::size_t at) const;
  std::size_t CharacterStartHolding(std::size_t index) const;

  std::string text_;
  std::string allowed_;
  std::size_t cursor_ = 0;
};

}  // namespace Brel
