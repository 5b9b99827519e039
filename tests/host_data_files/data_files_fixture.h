#pragma once

// A plain machine (sq_open with the base library) and a temporary game folder that is the working
// folder during a test. Loose data files go under data/ (a registered loose folder); AddPackage
// publishes a package built from given entries. The set is current while the test runs.

#include <gtest/gtest.h>
#include <squirrel.h>

#include <memory>
#include <string>
#include <vector>

#include "host/package/package_set.h"
#include "support/host/file_fixtures.h"

namespace vemra::testing {

class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Compiles and runs source on the root table; fails the test when it does not compile or run.
  void Run(const std::string& source);
  // Root slot `name` (held by the root table; fails the test when missing).
  HSQOBJECT Root(const char* name);
  std::string DescribeRoot(const char* name) { return Describe(Root(name)); }
  // A canonical text of a value: tables with their pairs sorted, strings quoted with \xNN escapes.
  std::string Describe(const HSQOBJECT& value);

  // Writes a file into the game folder (folders made as needed); returns the engine name.
  std::string WriteFile(const std::string& name, const std::string& content);
  std::string ReadFile(const std::string& name) const;
  bool FileExists(const std::string& name) const;
  // Rebuilds the current set with a package of `entries` (plus the data\ loose folder).
  void AddPackage(const std::vector<pak::SourceFile>& entries);

  HSQUIRRELVM vm_ = nullptr;
  TempFolder folder_;
  std::unique_ptr<WorkingFolder> working_;
  std::unique_ptr<Brel::PackageSet> set_;
  Brel::PackageKey key_;
};

}  // namespace vemra::testing
