#include "platform/services/single_instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/runtime_folder.h"
#include "platform_services/scoped_environment.h"
#include "support/temp_folder.h"

namespace vemra::platform {
namespace {

using testing::ScopedEnvironment;
using vemra::testing::TempFolder;
using Status = SingleInstanceLock::Status;

// Runs AcquireIn in a child process and returns the status it saw.
Status StatusSeenByAnotherProcess(const std::filesystem::path& folder) {
  const pid_t child = fork();
  if (child == 0) {
    const SingleInstanceLock lock = SingleInstanceLock::AcquireIn(folder, "vemra");
    _exit(static_cast<int>(lock.GetStatus()));
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return static_cast<Status>(WEXITSTATUS(status));
}

TEST(SingleInstanceLock, SecondAcquireFailsUntilTheFirstIsReleased) {
  TempFolder folder;
  {
    const SingleInstanceLock first = SingleInstanceLock::AcquireIn(folder.Path(), "vemra");
    ASSERT_EQ(first.GetStatus(), Status::Acquired) << first.Error();
    EXPECT_EQ(SingleInstanceLock::AcquireIn(folder.Path(), "vemra").GetStatus(), Status::HeldElsewhere);
    EXPECT_EQ(StatusSeenByAnotherProcess(folder.Path()), Status::HeldElsewhere);
    EXPECT_EQ(SingleInstanceLock::AcquireIn(folder.Path(), "other").GetStatus(), Status::Acquired);
  }
  EXPECT_EQ(StatusSeenByAnotherProcess(folder.Path()), Status::Acquired);
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "vemra.lock"));
}

TEST(SingleInstanceLock, MovedLockStaysHeld) {
  TempFolder folder;
  SingleInstanceLock first = SingleInstanceLock::AcquireIn(folder.Path(), "vemra");
  SingleInstanceLock moved = std::move(first);
  EXPECT_FALSE(first.Held());
  EXPECT_TRUE(moved.Held());
  EXPECT_EQ(SingleInstanceLock::AcquireIn(folder.Path(), "vemra").GetStatus(), Status::HeldElsewhere);
  moved = SingleInstanceLock::AcquireIn(folder.Path(), "unrelated");
  EXPECT_EQ(SingleInstanceLock::AcquireIn(folder.Path(), "vemra").GetStatus(), Status::Acquired);
}

TEST(SingleInstanceLock, AKilledHolderLeavesNoStaleLock) {
  TempFolder folder;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const SingleInstanceLock lock = SingleInstanceLock::AcquireIn(folder.Path(), "vemra");
    const char held = lock.Held() ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  EXPECT_EQ(held, 'y');
  EXPECT_EQ(SingleInstanceLock::AcquireIn(folder.Path(), "vemra").GetStatus(), Status::HeldElsewhere);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(SingleInstanceLock::AcquireIn(folder.Path(), "vemra").GetStatus(), Status::Acquired);
}

TEST(SingleInstanceLock, FailuresAreReportedNotMistakenForAnotherInstance) {
  TempFolder folder;
  std::filesystem::create_symlink(folder.Path() / "elsewhere", folder.Path() / "linked.lock");
  struct Case {
    std::filesystem::path folder;
    std::string name;
  };
  const Case cases[] = {
      {folder.Path(), ""},
      {folder.Path(), "../escape"},
      {folder.Path() / "missing", "vemra"},
      {folder.Path(), "linked"},  // a planted symlink is not followed
  };
  for (const Case& c : cases) {
    const SingleInstanceLock lock = SingleInstanceLock::AcquireIn(c.folder, c.name);
    EXPECT_EQ(lock.GetStatus(), Status::Failed) << c.name;
    EXPECT_FALSE(lock.Error().empty()) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "elsewhere"));
}

TEST(SingleInstanceLock, AcquireUsesTheSessionRuntimeFolder) {
  TempFolder folder;
  const ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.Path().c_str());
  const SingleInstanceLock lock = SingleInstanceLock::Acquire("vemra");
  ASSERT_TRUE(lock.Held()) << lock.Error();
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "vemra.lock"));
}

TEST(RuntimeFolder, FallsBackToAPerUserFolderInTmp) {
  EXPECT_EQ(ChooseRuntimeFolder("/run/user/1000", 1000), "/run/user/1000");
  EXPECT_EQ(ChooseRuntimeFolder(nullptr, 1000), "/tmp/vemra-1000");
  EXPECT_EQ(ChooseRuntimeFolder("", 1000), "/tmp/vemra-1000");
  EXPECT_EQ(ChooseRuntimeFolder("relative/dir", 1000), "/tmp/vemra-1000");
}

TEST(RuntimeFolder, PrivateFolderIsCreatedOrRefused) {
  TempFolder folder;
  std::string error;
  const auto created = folder.Path() / "fresh";
  ASSERT_TRUE(EnsurePrivateFolder(created, error)) << error;
  struct stat status {};
  ASSERT_EQ(stat(created.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(EnsurePrivateFolder(created, error)) << error;

  std::filesystem::create_symlink(created, folder.Path() / "link");
  folder.WriteText("file", "x");
  std::filesystem::create_directory(folder.Path() / "open");
  std::filesystem::permissions(folder.Path() / "open", std::filesystem::perms::all);
  for (const char* refused : {"link", "file", "open"}) {
    error.clear();
    EXPECT_FALSE(EnsurePrivateFolder(folder.Path() / refused, error)) << refused;
    EXPECT_FALSE(error.empty()) << refused;
  }
}

TEST(RuntimeFolder, FolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempFolder folder;
  const auto foreign = folder.Path() / "foreign";
  std::filesystem::create_directory(foreign);
  std::filesystem::permissions(foreign, std::filesystem::perms::owner_all);
  ASSERT_EQ(chown(foreign.c_str(), 12345, 12345), 0);
  std::string error;
  EXPECT_FALSE(EnsurePrivateFolder(foreign, error));
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

}  // namespace
}  // namespace vemra::platform
