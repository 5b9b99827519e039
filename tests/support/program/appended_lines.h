#pragma once
// The lines another process appends to a file, read as they arrive: a line counts once its end has been
// written, so a line caught half-written is read whole on a later call.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace App::testing {

class AppendedLines {
 public:
  explicit AppendedLines(std::filesystem::path path) : path_(std::move(path)) {}

  // The complete lines appended since the last call, in order, without their ends; none while the file
  // does not exist.
  std::vector<std::string> ReadNew();

 private:
  std::filesystem::path path_;
  std::uintmax_t offset_ = 0;
  std::string partial_;
};

}  // namespace App::testing
