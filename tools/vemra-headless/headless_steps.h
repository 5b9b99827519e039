#pragma once
// The game program's start-up and shutdown without a window, GPU or sound: every module step of the
// program (the script machine and every script API, packages, worker threads, the frame loop) is the
// program's own, inherited, so a module the program gains is there headless too; the window, the
// single-instance guard and the devices are replaced. Script functions that need a device find none,
// as they do in a program whose device could not be made.
//
// The message loop is a wait for the end: the game's ExitGame, the frame limit, or SIGTERM or SIGINT,
// which the caller blocks in every thread before start-up (so the wait takes them).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine_steps.h"
#include "headless_input.h"
#include "silent_frame_device.h"

namespace App {

struct HeadlessSettings {
  std::filesystem::path gameFolder;  // absolute; the packages are read, and the log written, there
  std::optional<int> frameLimit;     // update steps, at least 1
  std::optional<std::uint32_t> inputSeed;
};

enum class HeadlessEnd { Running, ExitGame, FrameLimit, Signal };

inline constexpr char kHeadlessLogName[] = "vemra-headless.log";

class HeadlessSteps final : public EngineSteps {
 public:
  HeadlessSteps(std::string commandLine, HeadlessSettings settings);

  void ArmCrashReporter() override;
  InstanceCheck AcquireSingleInstance() override;
  void ShowErrorMessage(std::string_view caption, std::string_view text) override;
  bool InstallationRequired() override;
  void ChangeToExecutableFolder() override;
  bool CreateMainWindow(int width, int height, const char* className, const char* caption) override;
  void RunMessageLoop() override;

  int ReadRefreshRate() override;
  bool CreateGraphics(bool vsync) override;
  void InitializeInput() override;
  void InitializeSound() override;
  void CreateScriptMachine() override;

  // Why the run ended; Running until it has.
  HeadlessEnd End() const { return end_; }
  std::filesystem::path LogPath() const { return settings_.gameFolder / kHeadlessLogName; }

 protected:
  FrameServices MakeFrameServices() override;

 private:
  // The first cause to arrive is the one reported.
  void EndWith(HeadlessEnd end);

  std::string commandLine_;
  HeadlessSettings settings_;
  SilentFrameDevice frameDevice_;
  std::optional<HeadlessInput> input_;
  std::atomic<HeadlessEnd> end_{HeadlessEnd::Running};
};

}  // namespace App
