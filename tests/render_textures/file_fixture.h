#pragma once

// Files written under a fresh temporary folder for one test, removed afterwards.

#include "host/package/package_reader.h"
#include "image_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace textures_test {

class TempFolder {
 public:
  TempFolder() {
    folder_ = std::filesystem::temp_directory_path() /
              ("vemra_textures_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(folder_);
  }
  ~TempFolder() { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& name, const vemra::assets::Bytes& bytes) const {
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(vemra::assets::SaveFile(path, bytes));
    return path;
  }
  std::string Path() const { return folder_.string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path folder_;
};

// A temporary folder that is the working folder while the object lives, so tests load by relative name.
class WorkingFolder : public TempFolder {
 public:
  WorkingFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(Path()); }
  ~WorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

}  // namespace textures_test
