#pragma once

// A main machine built as the engine builds it, with a test package and an allowed loose folder as the
// current file set, the debug output captured, and the script callbacks installed (shut down and the
// machine closed when the test ends).
//
// Test files: package entries under script\ (see PackageFiles), loose files under loose/ (allowed)
// and outside/ (not allowed), all in one temporary folder that is the working folder during a test.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/package/package_set.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_file.h"
#include "host/script/script_vm.h"
#include "support/host/file_fixtures.h"
#include "platform/services/debug_output.h"

namespace vemra::testing {

// Collects the debug output (calls may come from any thread).
class DebugOutputCapture {
 public:
  DebugOutputCapture() {
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) {
      std::lock_guard lock(mutex_);
      text_.append(text);
    });
  }
  ~DebugOutputCapture() { vemra::platform::RemoveDebugOutputSink(); }

  std::string Take() {
    std::lock_guard lock(mutex_);
    std::string text;
    text.swap(text_);
    return text;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// The package and folders every test sees, made once per run.
class ScriptFiles {
 public:
  static ScriptFiles& Get();
  // The package entries (all under script\).
  static std::vector<pak::SourceFile> PackageFiles();

  const std::filesystem::path& Folder() const { return folder_.Path(); }

 private:
  ScriptFiles();
  TempFolder folder_;
  Brel::PackageSet set_;
};

class ScriptVmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Compiles and runs source text on the root table; fails the test when it does not compile or run.
  void Run(const std::string& source);
  // Compiles and runs source text; true when it ran to its end.
  bool TryRun(const std::string& source);
  // CompileFile with the root table (null env).
  bool Compile(const char* path);

  // Root slot `name` converted: fails the test when missing or of another type.
  SQInteger RootInteger(const char* name);
  std::string RootString(const char* name);
  bool RootBool(const char* name);
  HSQOBJECT RootObject(const char* name);  // no reference of its own: valid while the slot holds it
  HSQOBJECT RootTable();

  // Adds a native function to the root table.
  void RegisterRoot(const char* name, SQFUNCTION function);
  // Shuts the callbacks down and closes the machine now (TearDown then does nothing).
  void CloseMachine();

  HSQUIRRELVM vm_ = nullptr;
  HSQOBJECT torvan_;
  DebugOutputCapture debug_;
  std::unique_ptr<WorkingFolder> workingFolder_;
};

}  // namespace vemra::testing

namespace vemra::testing {

// The serialised closure of `source` as sq_writeclosure writes it (compiled on a scratch machine).
Bytes CompiledClosure(const std::string& source);

// Damaged forms of a compiled closure that the loader must refuse: {package name, bytes}.
std::vector<pak::SourceFile> DamagedClosures();

}  // namespace vemra::testing

namespace vemra::testing {

// Scripts leave marks through two root functions the tests register:
//   Note(text)        appends text to Notes()
//   MakeProbe(text)   a userdata that appends "released <text>" to Notes() when the machine frees it
std::vector<std::string>& Notes();
SQInteger ScriptNote(HSQUIRRELVM vm);
SQInteger ScriptMakeProbe(HSQUIRRELVM vm);

}  // namespace vemra::testing
