#pragma once

// Byte-by-byte file images for the mesh, material and take readers, built in the tests without the
// asset writers, and a temporary working folder to load them from.

#include "host/math/matrix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace meshes_test {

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

// A fresh temporary folder that is the working folder while the object lives.
class WorkingFolder {
 public:
  WorkingFolder() : previous_(std::filesystem::current_path()) {
    folder_ = std::filesystem::temp_directory_path() /
              ("vemra_meshes_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  ~WorkingFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path path = folder_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_TRUE(out.good()) << name;
    return path.string();
  }
  std::string Path() const { return folder_.string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

}  // namespace meshes_test
