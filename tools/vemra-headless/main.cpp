// vemra-headless: runs a game's scripts without a window, GPU or sound, for trying game code and
// network roles on one machine, several at once.
//
//   vemra-headless [--frames N] [--input-seed S] <game folder>
//
// The game folder stands where the program's folder does: vemra.pak (and vemrab.pak) and loose files
// are read from it, and the log, vemra-headless.log, is written into it. The frame loop runs at 60
// passes a second with nothing drawn. Keys come from the key lines of the file VEMRA_INPUT_SCRIPT names
// and, with --input-seed, from a player that presses and releases game keys pseudo-randomly (the same
// seed, the same keys at the same steps). The run ends on the game's ExitGame, after N update steps with
// --frames, or on SIGTERM or SIGINT.
//
// Exit codes: 0 a normal end; 1 the game could not start (no vemra.pak in the folder); 2 bad arguments;
// 3 the game ran but reported script errors (a compile error included), which the log holds.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "headless_steps.h"
#include "host/frame/app.h"
#include "host/frame/host_state.h"
#include "host/script/script_vm.h"
#include "platform/services/debug_output.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitScriptErrors = 3;

constexpr char kUsage[] = "usage: vemra-headless [--frames N] [--input-seed S] <game folder>\n";

template <typename Number>
bool ParseNumber(std::string_view text, Number* value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && stop == end;
}

// The settings, or an error text.
std::string ParseArguments(int argc, char** argv, App::HeadlessSettings* settings) {
  std::filesystem::path folder;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--frames") {
      int frames = 0;
      if (!hasValue || !ParseNumber(argv[++i], &frames) || frames < 1)
        return "--frames takes a number of update steps, at least 1";
      settings->frameLimit = frames;
    } else if (argument == "--input-seed") {
      std::uint32_t seed = 0;
      if (!hasValue || !ParseNumber(argv[++i], &seed))
        return "--input-seed takes a number from 0 to 4294967295";
      settings->inputSeed = seed;
    } else if (argument.starts_with("-") || !folder.empty()) {
      return "unexpected argument " + std::string(argument);
    } else {
      folder = argument;
    }
  }
  if (folder.empty()) return "no game folder";
  std::error_code error;
  settings->gameFolder = std::filesystem::canonical(folder, error);
  if (error || !std::filesystem::is_directory(settings->gameFolder))
    return "not a folder: " + folder.string();
  return {};
}

const char* EndText(App::HeadlessEnd end) {
  switch (end) {
    case App::HeadlessEnd::ExitGame: return "ended by the game";
    case App::HeadlessEnd::FrameLimit: return "ended at the frame limit";
    case App::HeadlessEnd::Signal: return "ended by a signal";
    case App::HeadlessEnd::Running: break;
  }
  return "did not start (no vemra.pak in the game folder?)";
}

}  // namespace

int main(int argc, char** argv) {
  App::HeadlessSettings settings;
  if (const std::string error = ParseArguments(argc, argv, &settings); !error.empty()) {
    std::fprintf(stderr, "vemra-headless: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }
  // Before any thread starts, so that every thread blocks them and the wait for the end takes them.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  std::string commandLine;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) commandLine += ' ';
    commandLine += argv[i];
  }
  App::HeadlessSteps steps(std::move(commandLine), settings);
  const int started = App::WinMain(steps);

  const unsigned long scriptErrors = Torvan::ScriptHost::ScriptErrorReportCount();
  const std::string summary = std::string(EndText(steps.End())) + " after " +
                              std::to_string(App::State().frameCount.load()) + " frames, " +
                              std::to_string(scriptErrors) + " script errors";
  vemra::platform::WriteDebugOutput("vemra-headless: " + summary + "\n");
  std::fprintf(stderr, "vemra-headless: %s; log: %s\n", summary.c_str(), steps.LogPath().c_str());
  if (started != 0) return started;
  return scriptErrors > 0 ? kExitScriptErrors : 0;
}
