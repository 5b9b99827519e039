#pragma once

// Little-endian values in byte arrays, as every file format the engine reads and writes stores them.
// Byte by byte, so any alignment and any host order are fine; the compiler turns each into one move.

#include <cstdint>

namespace Brel {

constexpr std::uint16_t LoadU16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr std::uint32_t LoadU32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

constexpr std::int32_t LoadI32(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(LoadU32(bytes));
}

constexpr void StoreU16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void StoreU32(std::uint8_t* bytes, std::uint32_t value) {
  StoreU16(bytes, static_cast<std::uint16_t>(value));
  StoreU16(bytes + 2, static_cast<std::uint16_t>(value >> 16));
}

// Appends to a growing byte container (std::vector<std::uint8_t> and the like).
template <class Bytes>
void AppendU32(Bytes& out, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreU32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// A four-character tag as the file holds it, read as one little-endian word ("RIFF", "fmt ").
constexpr std::uint32_t FourCharCode(const char (&text)[5]) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
                                 static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
  return LoadU32(bytes);
}

}  // namespace Brel
