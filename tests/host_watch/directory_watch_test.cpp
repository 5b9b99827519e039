// The inotify watch: which changes it reports, under which names, and its thread's end.
#include "host/watch/directory_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <ostream>
#include <vector>

#include "support/temp_folder.h"
#include "watch_test_support.h"

namespace Torvan {
std::ostream& operator<<(std::ostream& out, const DirectoryChangeEvent& event) {
  static const char* const kNames[] = {"added", "removed", "modified", "renamed-from", "renamed-to"};
  return out << kNames[static_cast<int>(event.change)] << ' ' << event.name;
}
}  // namespace Torvan

namespace vemra::testing {
namespace {

namespace fs = std::filesystem;
using Torvan::DirectoryChange;
using Torvan::DirectoryChangeEvent;
using Torvan::DirectoryWatch;

constexpr DirectoryChange kAdded = DirectoryChange::kAdded;
constexpr DirectoryChange kRemoved = DirectoryChange::kRemoved;
constexpr DirectoryChange kModified = DirectoryChange::kModified;
constexpr DirectoryChange kRenamedFrom = DirectoryChange::kRenamedFrom;
constexpr DirectoryChange kRenamedTo = DirectoryChange::kRenamedTo;

class DirectoryWatchTest : public ::testing::Test {
 protected:
  void StartWatch() {
    watch_ = DirectoryWatch::Start(Root().string(), [this](std::vector<DirectoryChangeEvent> batch) {
      std::lock_guard lock(mutex_);
      for (DirectoryChangeEvent& event : batch) events_.push_back(std::move(event));
    });
    ASSERT_NE(watch_, nullptr);
  }

  fs::path Root() const { return folder_.Path() / "watched"; }

  std::vector<DirectoryChangeEvent> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool Saw(const DirectoryChangeEvent& event) {
    const std::vector<DirectoryChangeEvent> events = Events();
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  // Waits for `event`; fails the test when it does not come.
  void Await(const DirectoryChangeEvent& event) {
    EXPECT_TRUE(WaitUntil([&] { return Saw(event); })) << "never reported: " << event;
  }
  // A write in the root that marks the point up to which earlier changes must have been reported.
  void Barrier() {
    const std::string name = "barrier" + std::to_string(barriers_++);
    WriteText(Root() / name, "x");
    Await({kModified, name});
  }

  TempFolder folder_;
  std::unique_ptr<DirectoryWatch> watch_;
  std::mutex mutex_;
  std::vector<DirectoryChangeEvent> events_;
  int barriers_ = 0;
};

TEST_F(DirectoryWatchTest, ReportsCreateWriteRenameAndDeleteInOrder) {
  fs::create_directories(Root() / "sub");
  StartWatch();

  WriteText(Root() / "sub" / "a.txt", "one");
  fs::rename(Root() / "sub" / "a.txt", Root() / "sub" / "b.txt");
  fs::remove(Root() / "sub" / "b.txt");
  fs::create_directory(Root() / "new folder");
  Await({kAdded, "new folder"});

  const std::vector<DirectoryChangeEvent> expected = {{kAdded, "sub/a.txt"},       {kModified, "sub/a.txt"},
                                                      {kRenamedFrom, "sub/a.txt"}, {kRenamedTo, "sub/b.txt"},
                                                      {kRemoved, "sub/b.txt"},     {kAdded, "new folder"}};
  EXPECT_EQ(Events(), expected);
}

TEST_F(DirectoryWatchTest, SavingAnExistingFileReportsOnlyWrites) {
  fs::create_directories(Root());
  WriteText(Root() / "save.dat", "");
  StartWatch();
  {
    std::ofstream save(Root() / "save.dat", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 50; ++i) save.write("0123456789", 10).flush();
  }
  Barrier();
  // Writes that land in one read are reported once; how many reads there are depends on timing. The
  // barrier's own two changes come last.
  const std::vector<DirectoryChangeEvent> events = Events();
  ASSERT_GE(events.size(), 3u);
  for (std::size_t i = 0; i + 2 < events.size(); ++i)
    EXPECT_EQ(events[i], (DirectoryChangeEvent{kModified, "save.dat"})) << i;
}

TEST_F(DirectoryWatchTest, FoldersMadeAfterTheStartAreWatchedWithWhatTheyAlreadyHold) {
  fs::create_directories(Root());
  StartWatch();
  // Made in one go, so the inner folders usually exist before the watch sees the outer one.
  fs::create_directories(Root() / "a" / "b" / "c");
  Await({kAdded, "a/b/c"});
  WriteText(Root() / "a" / "b" / "c" / "deep.txt", "x");
  Await({kModified, "a/b/c/deep.txt"});
  const std::vector<DirectoryChangeEvent> events = Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], (DirectoryChangeEvent{kAdded, "a"}));
  EXPECT_TRUE(Saw({kAdded, "a/b"}));
}

TEST_F(DirectoryWatchTest, FoldersFollowRenamesAndMovesOutAndIn) {
  fs::create_directories(Root() / "old" / "inner");
  fs::create_directories(folder_.Path() / "elsewhere" / "incoming");
  StartWatch();

  fs::rename(Root() / "old", Root() / "renamed");
  WriteText(Root() / "renamed" / "inner" / "f.txt", "x");
  Await({kModified, "renamed/inner/f.txt"});

  fs::rename(Root() / "renamed", folder_.Path() / "elsewhere" / "gone");
  Await({kRemoved, "renamed"});
  WriteText(folder_.Path() / "elsewhere" / "gone" / "inner" / "outside.txt", "x");

  fs::rename(folder_.Path() / "elsewhere" / "incoming", Root() / "incoming");
  Await({kAdded, "incoming"});
  WriteText(Root() / "incoming" / "g.txt", "x");
  Await({kModified, "incoming/g.txt"});
  Barrier();

  for (const DirectoryChangeEvent& event : Events())
    EXPECT_EQ(event.name.find("outside"), std::string::npos) << "a change outside the tree: " << event;
  const std::vector<DirectoryChangeEvent> events = Events();
  const auto from = std::find(events.begin(), events.end(), DirectoryChangeEvent{kRenamedFrom, "old"});
  ASSERT_NE(from, events.end());
  ASSERT_NE(from + 1, events.end());
  EXPECT_EQ(*(from + 1), (DirectoryChangeEvent{kRenamedTo, "renamed"}));
}

TEST_F(DirectoryWatchTest, OnlyFoldersCanBeWatched) {
  WriteText(folder_.Path() / "plain.txt", "x");
  const auto ignore = [](std::vector<DirectoryChangeEvent>) {};
  EXPECT_EQ(DirectoryWatch::Start((folder_.Path() / "missing").string(), ignore), nullptr);
  EXPECT_EQ(DirectoryWatch::Start((folder_.Path() / "plain.txt").string(), ignore), nullptr);
  EXPECT_EQ(DirectoryWatch::Start("", ignore), nullptr);
  EXPECT_NE(DirectoryWatch::Start(folder_.Path().string(), ignore), nullptr);
}

// The destructor returns only after the thread has ended, also while it is busy with changes.
TEST_F(DirectoryWatchTest, NoListenerCallAfterDestruction) {
  fs::create_directories(Root());
  std::atomic<bool> destroyed{false};
  std::atomic<int> lateCalls{0};
  std::atomic<int> calls{0};
  auto watch = DirectoryWatch::Start(Root().string(), [&](std::vector<DirectoryChangeEvent>) {
    if (destroyed) ++lateCalls;
    ++calls;
  });
  ASSERT_NE(watch, nullptr);
  for (int i = 0; i < 200; ++i) WriteText(Root() / ("f" + std::to_string(i)), "x");
  EXPECT_TRUE(WaitUntil([&] { return calls > 0; }));
  watch.reset();
  destroyed = true;
  for (int i = 0; i < 20; ++i) WriteText(Root() / ("late" + std::to_string(i)), "x");
  EXPECT_EQ(lateCalls, 0);
}

}  // namespace
}  // namespace vemra::testing
