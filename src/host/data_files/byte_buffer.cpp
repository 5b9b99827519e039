#include "host/data_files/byte_buffer.h"

#include <bit>
#include <cstring>

namespace Torvan {

static_assert(std::endian::native == std::endian::little, "images are little-endian and copied as memory");

ByteBuffer::ByteBuffer(const void* data, std::size_t size) : bytes_(size) {
  if (size != 0) std::memcpy(bytes_.data(), data, size);
}

void ByteBuffer::Reserve(std::uint32_t count) {
  const std::size_t end = static_cast<std::size_t>(position_) + count;
  if (end >= bytes_.size()) bytes_.resize(bytes_.size() * 2 + count);
}

std::size_t ByteBuffer::BytesLeft() const {
  const auto position = static_cast<std::size_t>(position_);
  return position < bytes_.size() ? bytes_.size() - position : 0;
}

void ByteBuffer::Write(const void* source, std::uint32_t count) {
  Reserve(count);
  if (count != 0) std::memcpy(bytes_.data() + position_, source, count);
  position_ += static_cast<std::int32_t>(count);
}

void ByteBuffer::WriteBool(bool value) {
  const char byte = value ? 1 : 0;
  Write(&byte, 1);
}

void ByteBuffer::WriteU32(std::uint32_t value) { Write(&value, 4); }

void ByteBuffer::WriteFloat(float value) { Write(&value, 4); }

void ByteBuffer::Read(void* destination, std::uint32_t count) {
  Reserve(count);
  if (count != 0) std::memcpy(destination, bytes_.data() + position_, count);
  position_ += static_cast<std::int32_t>(count);
}

bool ByteBuffer::ReadBool() {
  char byte = 0;
  Read(&byte, 1);
  return byte != 0;
}

std::uint32_t ByteBuffer::ReadU32() {
  std::uint32_t value = 0;
  Read(&value, 4);
  return value;
}

float ByteBuffer::ReadFloat() {
  float value = 0;
  Read(&value, 4);
  return value;
}

}  // namespace Torvan
