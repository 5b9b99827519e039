#pragma once

// The main machine as start-up builds it (CreateVM, a root `torvan` table, InstallScriptAPI), with a
// test package as the current file set and a fresh temporary folder as the working (game) folder of
// each test.
//
// Package entries (PackageFiles) are made once per run; disk files are written by each test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/host/file_fixtures.h"
#include "squirrel.h"

namespace vemra::testing {

// What a script expression gave: its type name and its value as text (strings as their bytes,
// integers in decimal, floats with %g, bools as true/false, null as null).
struct ScriptValue {
  std::string type;
  std::string text;
  bool operator==(const ScriptValue&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ScriptValue& value);

ScriptValue Integer(long long value);
ScriptValue Float(const char* text);
ScriptValue Bool(bool value);
ScriptValue String(std::string text);
ScriptValue Null();

struct EvalCase {
  const char* expression;
  ScriptValue expected;
};

class CoreApiTest : public ::testing::Test {
 protected:
  static std::vector<pak::SourceFile> PackageFiles();

  void SetUp() override;
  void TearDown() override;

  // Runs statements on the root table; fails the test when they do not compile or raise an error.
  void Run(const std::string& source);
  // Value of `expression` after running the statements in `prelude` (same function body).
  ScriptValue Eval(const std::string& expression, const std::string& prelude = "");
  // Eval of each case (all after the same prelude, run afresh for each).
  void Expect(const std::vector<EvalCase>& cases, const std::string& prelude = "") {
    for (const EvalCase& c : cases) EXPECT_EQ(Eval(c.expression, prelude), c.expected) << c.expression;
  }
  // The error message `source` raises ("" when it runs to its end; "compile error" when it does not
  // compile).
  std::string ErrorOf(const std::string& source);

  // Writes a file under the working folder.
  void WriteFile(const std::string& name, const std::string& bytes) { folder_.Write(name, TextBytes(bytes)); }
  const std::filesystem::path& Folder() const { return folder_.Path(); }

  HSQUIRRELVM vm_ = nullptr;

 private:
  bool Call(const std::string& source, bool wantResult, ScriptValue* result, std::string* error);

  TempFolder folder_;
  std::unique_ptr<WorkingFolder> workingFolder_;
};

}  // namespace vemra::testing
