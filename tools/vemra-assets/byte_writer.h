#pragma once

// Appends little-endian values to a file image, the way every format these writers make stores them.

#include "image_files.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace vemra::assets {

class Out {
 public:
  explicit Out(Bytes& bytes) : bytes_(bytes) {}
  Out& U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Out& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(std::uint8_t(v >> (8 * i)));
    return *this;
  }
  Out& U16(std::uint16_t v) {
    bytes_.push_back(std::uint8_t(v));
    bytes_.push_back(std::uint8_t(v >> 8));
    return *this;
  }
  Out& F32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  Out& Floats(const float* v, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) F32(v[i]);
    return *this;
  }
  Out& String(const std::string& text) {
    U32(std::uint32_t(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  Out& Zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }

 private:
  Bytes& bytes_;
};

}  // namespace vemra::assets
