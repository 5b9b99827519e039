#pragma once

// Byte-by-byte file images for the mesh, material and take readers, built in the tests without the
// asset writers, and a temporary working folder to load them from.

#include "host/math/matrix.h"
#include "support/temp_folder.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace meshes_test {

using vemra::testing::TempWorkingFolder;

class FileImage {
 public:
  FileImage& U8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  FileImage& U16(std::uint16_t value) { return Raw(&value, 2); }
  FileImage& U32(std::uint32_t value) { return Raw(&value, 4); }
  FileImage& F32(float value) { return Raw(&value, 4); }
  FileImage& Floats(std::initializer_list<float> values) {
    for (float v : values) F32(v);
    return *this;
  }
  FileImage& String(const std::string& text) {
    U32(std::uint32_t(text.size()));
    return Raw(text.data(), text.size());
  }
  FileImage& Zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }
  FileImage& Matrix(const Brel::MATRIX& m) { return Raw(m.m, sizeof m.m); }
  FileImage& Raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
  }
  FileImage& Append(const FileImage& other) { return Raw(other.bytes_.data(), other.bytes_.size()); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace meshes_test
