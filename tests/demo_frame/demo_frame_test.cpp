// The demo game's picture, compared with reference.png beside this file.
//
// The program runs headless over the demo package with VEMRA_DEMO_REFERENCE=1 (the drawing stands
// still at a fixed phase) and shoots frame 30. A channel may differ by 2 and at most 0.1 % of the
// pixels by more; on failure the frame and a difference image are written to the test's temporary
// folder. To accept a new picture after a drawing change:
//
//   VEMRA_UPDATE_REFERENCE=1 build/tests/demo_frame_tests

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program/program_run.h"
#include "support/rgb_png.h"

namespace demo_frame {
namespace {

namespace fs = std::filesystem;

constexpr int kChannelTolerance = 2;
constexpr double kMostPixelsBeyond = 0.001;

using Image = vemra::testing::RgbPicture;
using vemra::testing::ReadRgbPng;
using vemra::testing::WriteRgbPng;

// Every file of the demo game by its name inside the package.
std::map<std::string, std::string> DemoFiles() {
  std::map<std::string, std::string> files;
  const fs::path root = VEMRA_DEMO_GAME_DIR;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    files[fs::relative(entry.path(), root).generic_string()] = content.str();
  }
  return files;
}

TEST(DemoFrameTest, TheDemoDrawsItsReferencePicture) {
  App::testing::GameFolder game;
  game.WritePackage("vemra.pak", DemoFiles());
  fs::create_directory(game.Path() / "ss");
  const App::testing::ProgramResult result = game.Run({{"VEMRA_DEMO_REFERENCE", "1"},
                                                       {"VEMRA_EFFECT_SEED", "1"},
                                                       {"VEMRA_DEMO_FRAMES", "40"},
                                                       {"VEMRA_PRINT_SCREEN_AT_FRAME", "30"}});
  ASSERT_TRUE(result.finished) << "the demo did not end by itself";
  ASSERT_EQ(result.exitCode, 0) << result.standardError;
  const std::string report = game.ReadFile("demo_report.txt");
  EXPECT_NE(report.find("drawing script loaded: true"), std::string::npos) << game.ReadFile("vemra.log");
  for (const char* line :
       {"texture sizes: photo 256x256 keyed 64x64 panel 96x48 sheet 128x32 backdrop 320x180 "
        "copy 64x64\n",
        "base64 round trip: true, ",
        "background load done: true\n",
        "font loaded: true, 119 glyphs, size 24\n",
        "model load: true, 0 frames\n",
        "model playing: true\n",
        "animation set load: true\n",
        "animation set background load: true, 0 frames\n",
        "animation takes from properties: coin sheet true, sparkle folder true (index 6 refused: true)\n",
        "animation hero_old.anm load: true\n",
        "animation takes drawn: coin frame 36, keyFrame 1; sparkle frame 36, keyFrame 2; hero_old frame 36, "
        "keyFrame 2\n",
        "animation controller: frame 13, keyFrame 2, frame_total 2400, point (0, 15)\n",
        "controller kinds loads: controller_kinds.anm true, hero_old.anm true\n",
        "controller kinds: comet length 40, width 16; stencil disc write true, panel equal true; ring "
        "radius0 10, radius1 15.46 after 40 steps\n",
        "actor demo: x 410, 3 callback calls, static variable 40\n",
        "actor manager loads: actors.anm true, hero_old.anm true, tube mesh true\n",
        "actor manager crates overlapping: false\n",
        "render target 640x360, bloom over 3 levels, photo reflected\n",
        "collision world 1280x720, ray across it: 1\n",
        "net demo: no port (VEMRA_DEMO_NET_PORT or [net] Port of demo.ini), no network opened\n",
        "effects: LoadEffect demo_ring.eft true, LoadEffect demo_particle.eft true, LoadEffect "
        "demo_trail.eft true, LoadEffect demo_screen.eft true, LoadEffect demo_spark.eft true; textures "
        "filed 3, live groups 8, registrations in the last frame 27, paused steps 0, particles 155\n",
        "effect actors: hero follower at (275.0, 335.0, 0.0), group 6; script mover at (854.6, 424.9, 0.0), "
        "group 7\n",
        "effect layer: key frame 3 at frame 9, key frame 10 at frame 30; live groups 7 before the start, 8 "
        "after\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  // The manager's actors met: sweeps stopped them against each other, and contact tests saw it.
  const std::size_t hits = report.find("actor manager: hits ");
  ASSERT_NE(hits, std::string::npos) << report;
  EXPECT_GE(std::atoi(report.c_str() + hits + std::strlen("actor manager: hits ")), 1) << report;
  // Every actor but the spark, which left the screen, after the last rebuild.
  EXPECT_NE(report.find(", group size 11\n", hits), std::string::npos) << report;
  // The processing group counts every crate still on screen.
  EXPECT_NE(report.find("actor companions: 6 crates counted; sensor centre "), std::string::npos) << report;

  Image frame;
  ASSERT_TRUE(ReadRgbPng(game.Path() / "ss/00001.png", frame)) << "no screenshot\n"
                                                               << game.ReadFile("vemra.log");
  const fs::path referencePath = fs::path(VEMRA_TEST_DATA_DIR) / "reference.png";
  if (std::getenv("VEMRA_UPDATE_REFERENCE") != nullptr) {
    ASSERT_TRUE(WriteRgbPng(referencePath, frame));
    GTEST_SKIP() << "wrote " << referencePath;
  }
  Image reference;
  ASSERT_TRUE(ReadRgbPng(referencePath, reference)) << "no " << referencePath;
  ASSERT_EQ(frame.width, reference.width);
  ASSERT_EQ(frame.height, reference.height);

  Image difference = frame;
  std::size_t beyond = 0;
  for (std::size_t pixel = 0; pixel < frame.rgb.size() / 3; ++pixel) {
    int worst = 0;
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(frame.rgb[3 * pixel + c] - reference.rgb[3 * pixel + c]));
    const bool off = worst > kChannelTolerance;
    beyond += off ? 1 : 0;
    // Pixels beyond the tolerance in red, the rest as a dim copy of the frame.
    for (int c = 0; c < 3; ++c)
      difference.rgb[3 * pixel + c] = off ? (c == 0 ? 255 : 0) : std::uint8_t(frame.rgb[3 * pixel + c] / 4);
  }
  const std::size_t allowed = std::size_t(kMostPixelsBeyond * double(frame.width) * double(frame.height));
  if (beyond > allowed) {
    const fs::path folder = ::testing::TempDir();
    WriteRgbPng(folder / "demo_frame.png", frame);
    WriteRgbPng(folder / "demo_frame_difference.png", difference);
    ADD_FAILURE() << beyond << " pixels differ by more than " << kChannelTolerance << " (at most " << allowed
                  << " may); the frame and the difference are in " << folder;
  }
}

// The demo records player 1 under its scripted input, saves, lists and reloads the replay, and plays it
// back into another device: every played frame must read as player 1 did live. Each scripted line is
// seen by the step that does it, however loaded the machine: a key tapped for one step too, and the
// pad's buttons, which reach the game by another path than keys.
TEST(DemoFrameTest, TheDemoReplayMatchesItsLiveInput) {
  App::testing::GameFolder game;
  game.WritePackage("vemra.pak", DemoFiles());
  const fs::path input = fs::path(VEMRA_DEMO_KEY_PATH).parent_path().parent_path() / "input/demo_input.txt";
  const App::testing::ProgramResult result =
      game.Run({{"VEMRA_DEMO_FRAMES", "130"}, {"VEMRA_INPUT_SCRIPT", input.string()}});
  ASSERT_TRUE(result.finished) << "the demo did not end by itself";
  ASSERT_EQ(result.exitCode, 0) << result.standardError;
  const std::string report = game.ReadFile("demo_report.txt");
  for (const char* line :
       {"replay replays/demo.rep: 120 frames recorded from step 2, saved: true\n",
        "replay files listed: demo.rep (name demo, frames 120)\n",
        "replay header read in the background: name demo, frames 120\n",
        "replay loaded: true, finished after playback: true\n", "replay matched live input: true\n",
        "key 1 first seen at step 106\n", "pad button 526 first seen at step 88\n",
        "command 236A matched at steps: 72 92\n", "command 66 matched at steps: 84\n",
        "model playing: true\n", "paused steps 30, particles "})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
}

}  // namespace
}  // namespace demo_frame
