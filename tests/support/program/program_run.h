#pragma once
// Runs the real game program, or another program on its game folder, from a throw-away game folder,
// headless, and collects what it left.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace App::testing {

using Environment = std::map<std::string, std::string>;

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
  // Runs the program without a display and waits for its end; `environment` adds variables.
  ProgramResult Run(const Environment& environment = {}) const;
  std::string ReadFile(const std::string& relativePath) const;

  // Starts `arguments[0]` as Run starts the program: without a display, with this folder's runtime
  // folder, `environment` added, from outside the game folder. Its standard output and error go to
  // files beside the folder (StandardOutput(), StandardError()), replacing those of the run before.
  vemra::testing::ChildProcess Start(std::vector<std::string> arguments,
                                     const Environment& environment = {}) const;
  // The program's copy in this folder, started as above.
  vemra::testing::ChildProcess StartProgram(const Environment& environment = {}) const;
  std::string StandardOutput() const;
  std::string StandardError() const;

 private:
  vemra::testing::TempFolder root_;
  std::filesystem::path folder_;
  std::filesystem::path runtime_;
};

}  // namespace App::testing
