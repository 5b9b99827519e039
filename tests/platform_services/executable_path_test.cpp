#include "platform/system/executable_path.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace vemra::platform {
namespace {

TEST(ExecutablePath, NamesThisTestProgram) {
  const std::filesystem::path path = ExecutablePath();
  EXPECT_TRUE(path.is_absolute()) << path;
  EXPECT_EQ(path.filename(), "platform_services_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  EXPECT_EQ(ExecutableFolder(), path.parent_path());
}

TEST(ExecutablePath, ChangesTheCurrentFolderToTheExecutables) {
  const std::filesystem::path original = std::filesystem::current_path();
  vemra::testing::TempFolder elsewhere;
  std::filesystem::current_path(elsewhere.Path());
  const bool changed = ChangeToExecutableFolder();
  const std::filesystem::path now = std::filesystem::current_path();
  std::filesystem::current_path(original);
  EXPECT_TRUE(changed);
  EXPECT_EQ(now, std::filesystem::canonical(ExecutableFolder()));
}

}  // namespace
}  // namespace vemra::platform
