#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/frame/game_loop.h"
#include "host/frame/screenshot_names.h"
#include "host_frame_loop/fake_frame_services.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using vemra::test::FakeClock;
using vemra::test::FakeDevice;

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "ss");
    folder = (root / "ss").string();
  }

  void Touch(const std::string& name) { std::ofstream(folder + "/" + name) << "x"; }
  std::string Name(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "/%05d.png", n);
    return folder + text;
  }

  const vemra::testing::TempFolder temp;
  const fs::path root = temp.Path();
  std::string folder;
};

TEST_F(ScreenshotTest, NextFreeNameIsTheLowestAbsentNumber) {
  EXPECT_EQ(App::NextFreeScreenshotName(folder).path, Name(1));
  Touch("00001.png");
  Touch("00002.png");
  Touch("00004.png");
  const App::ScreenshotSlot slot = App::NextFreeScreenshotName(folder);
  EXPECT_EQ(slot.status, App::ScreenshotSlotStatus::Free);
  EXPECT_EQ(slot.path, Name(3));
  // A dangling link or a folder under the name is not free: nothing is written through or over it.
  fs::create_symlink(root / "nowhere", folder + "/00003.png");
  fs::create_directory(folder + "/00005.png");
  EXPECT_EQ(App::NextFreeScreenshotName(folder).path, Name(6));
}

TEST_F(ScreenshotTest, MissingOrNonFolderIsReported) {
  EXPECT_EQ(App::NextFreeScreenshotName((root / "absent").string()).status,
            App::ScreenshotSlotStatus::NoFolder);
  std::ofstream((root / "file").string()) << "x";
  EXPECT_EQ(App::NextFreeScreenshotName((root / "file").string()).status,
            App::ScreenshotSlotStatus::NoFolder);
}

class PrintScreenTest : public ScreenshotTest {
 protected:
  App::GameLoop& Loop() {
    if (!loop) {
      App::FrameServices services;
      services.clock = &clock;
      services.device = &device;
      services.printScreenDown = [this] { return keyDown; };
      services.showError = [this](std::string_view caption, std::string_view text) {
        errors.push_back(std::string(caption) + ": " + std::string(text));
      };
      services.screenshotFolder = folder;
      loop = std::make_unique<App::GameLoop>(host, std::move(services));
    }
    return *loop;
  }
  void Updates(bool down, int count) {
    keyDown = down;
    for (int i = 0; i < count; ++i) Loop().Update();
  }

  FakeClock clock;
  FakeDevice device{clock};
  App::HostState host;
  std::unique_ptr<App::GameLoop> loop;
  bool keyDown = false;
  std::vector<std::string> errors;
};

TEST_F(PrintScreenTest, OnePressOneShotAndDeletedNumbersComeBack) {
  Updates(true, 20);  // held for many frames
  EXPECT_EQ(device.saved, std::vector<std::string>{Name(1)});
  Updates(false, 1);
  Updates(true, 2);
  EXPECT_EQ(device.saved, (std::vector<std::string>{Name(1), Name(2)}));
  fs::remove(Name(1));
  Updates(false, 1);
  Updates(true, 1);
  EXPECT_EQ(device.saved, (std::vector<std::string>{Name(1), Name(2), Name(1)}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(PrintScreenTest, MissingFolderShowsTheMessageAndCreatesNothing) {
  fs::remove_all(folder);
  Updates(true, 3);
  EXPECT_TRUE(device.saved.empty());
  EXPECT_EQ(errors, std::vector<std::string>{"エラー: 画像保存先ディレクトリが存在しません。"});
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
