#pragma once

// Torvan::ByteBuffer: the growable byte vector the table byte image is written into and read from.
//
// Both directions work at one i32 position. An access of n bytes that reaches or passes the end of the
// vector first grows it to twice its size plus n, the new bytes being zero, so reading past the written
// data yields zero bytes and never fails. The length of an image is the final position, not the size
// of the vector (which keeps its zero tail).
//
// Readers of untrusted images check lengths against BytesLeft() before they read: growth is meant for
// the writer, not for a length taken from the data.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Torvan {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // `size` zero bytes, position 0.
  explicit ByteBuffer(std::size_t size) : bytes_(size) {}
  // A copy of `size` bytes to read, position 0.
  ByteBuffer(const void* data, std::size_t size);

  void Write(const void* source, std::uint32_t count);
  void WriteBool(bool value);
  void WriteU32(std::uint32_t value);
  void WriteI32(std::int32_t value) { WriteU32(static_cast<std::uint32_t>(value)); }
  void WriteFloat(float value);

  void Read(void* destination, std::uint32_t count);
  bool ReadBool();
  std::uint32_t ReadU32();
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
  float ReadFloat();

  std::int32_t GetPosition() const { return position_; }
  void SetPosition(std::int32_t position) { position_ = position; }
  // Bytes of the vector from the position to its end (0 at or past the end).
  std::size_t BytesLeft() const;

  std::vector<char>& Bytes() { return bytes_; }
  const std::vector<char>& Bytes() const { return bytes_; }

 private:
  // Grows the vector as described above when `count` bytes at the position reach its end.
  void Reserve(std::uint32_t count);

  std::vector<char> bytes_;
  std::int32_t position_ = 0;
};

}  // namespace Torvan
