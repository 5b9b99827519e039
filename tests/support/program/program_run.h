#pragma once
// Runs the real game program from a throw-away game folder, headless, and collects what it left.
#include <filesystem>
#include <map>
#include <string>

#include "support/temp_folder.h"

namespace App::testing {

struct ProgramResult {
  bool finished = false;  // ended by itself within the time allowed
  int exitCode = -1;      // when it exited normally
  std::string standardError;
};

class GameFolder {
 public:
  GameFolder();  // a fresh folder with a copy of the program and a private runtime folder

  const std::filesystem::path& Path() const { return folder_; }
  const std::filesystem::path& RuntimeFolder() const { return runtime_; }
  // Packs `files` (engine name -> content) with the demo key into <folder>/<packageName>.
  void WritePackage(const std::string& packageName, const std::map<std::string, std::string>& files) const;
  // Runs the program without a display; `environment` adds variables.
  ProgramResult Run(const std::map<std::string, std::string>& environment = {}) const;
  std::string ReadFile(const std::string& relativePath) const;

 private:
  vemra::testing::TempFolder root_;
  std::filesystem::path folder_;
  std::filesystem::path runtime_;
};

}  // namespace App::testing
