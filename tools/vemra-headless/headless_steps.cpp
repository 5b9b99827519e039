#include "headless_steps.h"

#include <signal.h>

#include <ctime>
#include <system_error>
#include <utility>

#include "host/crash/crash_reporter.h"
#include "host/crash/debug_output_log.h"
#include "host/files/program_files.h"
#include "host/frame/app.h"
#include "host/frame/host_state.h"
#include "host/script/script_vm.h"
#include "input/hardware/input_polling.h"
#include "platform/services/debug_output.h"
#include "platform/system/executable_path.h"

namespace App {

namespace {

constexpr char kCrashImageName[] = "vemra-headless.crash.bmp";
// How long the wait for the end sleeps between looks at the quit flag.
constexpr long kEndPollNs = 10'000'000;

void Say(std::string_view text) {
  std::string line("vemra-headless: ");
  line.append(text);
  line += '\n';
  vemra::platform::WriteDebugOutput(line);
}

// The program reports nothing when a script does not compile; a developer running scripts headless
// wants the place, and the run's exit code counts it as a script error.
void ReportCompileError(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line,
                        SQInteger column) {
  Torvan::ScriptHost::ReportScriptError(std::string(source ? source : "?") + ":" + std::to_string(line) +
                                        ":" + std::to_string(column) + ": " +
                                        (description ? description : "?"));
}

}  // namespace

HeadlessSteps::HeadlessSteps(std::string commandLine, HeadlessSettings settings)
    : EngineSteps(commandLine), commandLine_(std::move(commandLine)), settings_(std::move(settings)) {}

void HeadlessSteps::ArmCrashReporter() {
  const std::string log = LogPath().string();
  Brel::ArmCrashReporter(commandLine_, {log, (settings_.gameFolder / kCrashImageName).string()});
  // Several runs may share a terminal: each keeps its lines in its own game folder.
  if (!Brel::SendDebugOutputToLog(log)) Say("cannot write " + log + "; the log goes to standard error");
  Say("started: " + commandLine_);
}

// Runs side by side are the point of the tool: no guard.
InstanceCheck HeadlessSteps::AcquireSingleInstance() { return InstanceCheck::Acquired; }

void HeadlessSteps::ShowErrorMessage(std::string_view caption, std::string_view text) {
  Say(std::string(caption) + ": " + std::string(text));
}

bool HeadlessSteps::InstallationRequired() { return false; }

void HeadlessSteps::ChangeToExecutableFolder() {
  // The game folder stands where the program's folder does: packages and loose files are read there,
  // and no script may overwrite the packages or the log there.
  std::error_code error;
  std::filesystem::current_path(settings_.gameFolder, error);
  if (error) Say("cannot change to " + settings_.gameFolder.string() + ": " + error.message());
  const std::filesystem::path& folder = settings_.gameFolder;
  Brel::ProtectProgramFiles({vemra::platform::ExecutablePath(), folder / kMainPackage,
                             folder / kOptionalPackage, LogPath(), folder / kCrashImageName});
}

bool HeadlessSteps::CreateMainWindow(int width, int height, const char*, const char*) {
  // No window: the game area keeps the size the window would have had.
  HostState& state = State();
  state.gameWidth = width;
  state.gameHeight = height;
  return true;
}

void HeadlessSteps::RunMessageLoop() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  const timespec wait{0, kEndPollNs};
  HostState& state = State();
  while (!state.quitRequested) {
    if (sigtimedwait(&ending, nullptr, &wait) > 0) {
      EndWith(HeadlessEnd::Signal);
      state.quitRequested = true;
    }
  }
  EndWith(HeadlessEnd::ExitGame);
}

int HeadlessSteps::ReadRefreshRate() { return 0; }

bool HeadlessSteps::CreateGraphics(bool) {
  Say("no graphics device: drawing functions draw nothing");
  return false;
}

void HeadlessSteps::InitializeInput() {
  input_.emplace(ReadInputScriptFromEnvironment(), settings_.inputSeed);
  // The frame loop's poll is the only one: keys change at update steps alone, as in a scripted run.
  Brel::InitializeInput(&input_->Backend(), false);
  input_->AtUpdateStep(0);
}

void HeadlessSteps::InitializeSound() { Say("no sound device: sound functions play nothing"); }

void HeadlessSteps::CreateScriptMachine() {
  EngineSteps::CreateScriptMachine();
  sq_setcompilererrorhandler(State().mainVM, &ReportCompileError);
}

FrameServices HeadlessSteps::MakeFrameServices() {
  FrameServices services;
  services.device = &frameDevice_;
  services.hooks.inputPoll = [this] {
    const int step = State().frameCount + 1;
    // The pass in progress completes: the limit's own step still runs.
    if (settings_.frameLimit && step >= *settings_.frameLimit) {
      EndWith(HeadlessEnd::FrameLimit);
      State().quitRequested = true;
    }
    input_->AtUpdateStep(step);
    Brel::PollInputNow();
  };
  services.showError = [](std::string_view caption, std::string_view text) {
    Say(std::string(caption) + ": " + std::string(text));
  };
  return services;
}

void HeadlessSteps::EndWith(HeadlessEnd end) {
  HeadlessEnd running = HeadlessEnd::Running;
  end_.compare_exchange_strong(running, end);
}

}  // namespace App
