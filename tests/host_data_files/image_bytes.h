#pragma once

// Hand-built table images for the tests.

#include <cstdint>
#include <string>

namespace vemra::testing {

class ImageBytes {
 public:
  ImageBytes& U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    return *this;
  }
  ImageBytes& U8(std::uint8_t value) {
    bytes_ += static_cast<char>(value);
    return *this;
  }
  ImageBytes& Str(const std::string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    bytes_ += text;
    return *this;
  }
  ImageBytes& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

inline constexpr std::uint32_t kEnd = 0x01000001;
inline constexpr std::uint32_t kBool = 0x01000008;
inline constexpr std::uint32_t kInt = 0x05000002;
inline constexpr std::uint32_t kFloat = 0x05000004;
inline constexpr std::uint32_t kString = 0x08000010;
inline constexpr std::uint32_t kTable = 0x0A000020;
inline constexpr std::uint32_t kArray = 0x08000040;
inline constexpr std::uint32_t kUserData = 0x0A000080;

}  // namespace vemra::testing
