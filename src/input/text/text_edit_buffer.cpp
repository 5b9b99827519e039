#include "input/text/text_edit_buffer.h"

#include <algorithm>

namespace Brel {

bool IsCp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }

std::size_t TextEditBuffer::CharacterLength(std::size_t at) const {
  if (at >= text_.size()) return 0;
  return IsCp932LeadByte(static_cast<unsigned char>(text_[at])) && at + 1 < text_.size() ? 2 : 1;
}

std::size_t TextEditBuffer::CharacterStartHolding(std::size_t index) const {
  // Trail bytes overlap one-byte characters, so only a walk from the start finds the boundaries.
  std::size_t start = 0;
  while (start < text_.size()) {
    const std::size_t next = start + CharacterLength(start);
    if (index < next) return start;
    start = next;
  }
  return text_.size();
}

bool TextEditBuffer::InsertCharacter(std::string_view character) {
  if (character.empty()) return false;
  if (!allowed_.empty()) {
    for (char byte : character)
      if (allowed_.find(byte) == std::string::npos) return false;
  }
  text_.insert(cursor_, character);
  cursor_ += character.size();
  return true;
}

void TextEditBuffer::MoveLeft() {
  if (cursor_ < 2 || text_.size() < 2) {
    cursor_ = 0;
    return;
  }
  cursor_ = CharacterStartHolding(std::min(cursor_, text_.size()) - 1);
}

void TextEditBuffer::MoveRight() { cursor_ = std::min(cursor_ + CharacterLength(cursor_), text_.size()); }

void TextEditBuffer::Delete() { text_.erase(cursor_, CharacterLength(cursor_)); }

void TextEditBuffer::Backspace() {
  if (cursor_ == 0) return;
  MoveLeft();
  Delete();
}

void TextEditBuffer::SetText(std::string_view text) {
  text_.assign(text);
  SetCursor(static_cast<long long>(cursor_));
}

void TextEditBuffer::SetCursor(long long n) {
  if (n < 0) {
    cursor_ = 0;
  } else if (static_cast<unsigned long long>(n) >= text_.size()) {
    cursor_ = text_.size();
  } else {
    cursor_ = CharacterStartHolding(static_cast<std::size_t>(n));
  }
}

}  // namespace Brel
