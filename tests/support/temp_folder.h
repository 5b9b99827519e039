#pragma once

// Temporary folders for tests: a fresh folder removed with everything in it when the object goes, and
// the working folder moved somewhere for as long as an object lives.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::testing {

class TempFolder {
 public:
  TempFolder();  // throws when no folder can be made
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The full path of `name` inside the folder; the file need not exist.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // Write the bytes exactly as given (no newline translation), making the folders `name` goes
  // through, and return the file's full path. A file that cannot be written fails the test.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::string WriteText(const std::string& name, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

// Makes `folder` the working folder until the object goes, then puts the previous one back.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder);
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// A fresh temporary folder that is the working folder while it lives, so tests open files by relative
// name.
class TempWorkingFolder : public TempFolder {
 private:
  WorkingFolder working_{Path()};
};

}  // namespace vemra::testing
