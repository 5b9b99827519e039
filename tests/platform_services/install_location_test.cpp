#include "platform/files/install_location.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemra::platform {
namespace {

TEST(InstallLocation, RefusesOpticalMediaAndUnreadablePaths) {
  constexpr std::int64_t kExt4 = 0xEF53;
  struct Case {
    std::string path;
    std::optional<std::int64_t> type;
    bool required;
  };
  const std::vector<Case> cases = {
      {"/media/cdrom/vemra", kIso9660FileSystem, true},
      {"/media/dvd/vemra", kUdfFileSystem, true},
      {"/home/player/games/vemra", kExt4, false},
      {"/home/player/games/vemra", std::nullopt, false},
      {"/ab", kExt4, false},
      {"ab", kExt4, true},
      {"", std::nullopt, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> probed;
    const FileSystemTypeProbe probe = [&](const std::string& path) {
      probed.push_back(path);
      return c.type;
    };
    EXPECT_EQ(InstallationRequired(c.path, probe), c.required) << c.path;
    if (c.path.size() >= 3) {
      EXPECT_EQ(probed, std::vector<std::string>{c.path});
    }
  }
}

TEST(InstallLocation, StatfsReadsTheFileSystemType) {
  constexpr std::int64_t kProcFileSystem = 0x9FA0;
  EXPECT_EQ(StatfsFileSystemType("/proc/self"), kProcFileSystem);
  EXPECT_EQ(StatfsFileSystemType("/no/such/path"), std::nullopt);
}

}  // namespace
}  // namespace vemra::platform
