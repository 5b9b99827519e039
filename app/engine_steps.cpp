#include "engine_steps.h"

#include <SDL2/SDL.h>

#include <cfenv>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "framework/actor/animation_api.h"
#include "host/crash/crash_reporter.h"
#include "host/bridge/squirrel_api_host.h"
#include "host/crash/debug_output_log.h"
#include "host/memory/allocator.h"
#include "host/memory/frame_allocator.h"
#include "host/frame/host_root_functions.h"
#include "host/frame/host_state.h"
#include "host/frame/message_pump.h"
#include "host/script_api/script_api.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_file.h"
#include "host/script/script_vm.h"
#include "host/memory/stack_allocator.h"
#include "host/threads/engine_signals.h"
#include "host/threads/worker_threads.h"
#include "input/hardware/input_polling.h"
#include "input/script/input_api.h"
#include "input/script/ime_functions.h"
#include "input/script/input_functions.h"
#include "input/text/text_entry.h"
#include "platform/services/debug_output.h"
#include "platform/system/executable_path.h"
#include "platform/files/install_location.h"
#include "platform/services/message_box.h"
#include "render/capture/crash_frame_copy.h"
#include "layout_bridge.h"
#include "net/nodes/network_api.h"
#include "sound/script/sound_api.h"
#include "sound/sound_system.h"
#include "render/script/graphics.h"
#include "program_icon.h"
#include "window_services.h"

namespace App {

namespace {

constexpr std::size_t kFrameBlockBytes = 0x100000;
constexpr std::size_t kStackBlockBytes = 0x1000000;
constexpr char kBootScript[] = "data/script/boot.nut";
constexpr char kEffectFolder[] = "data/effect";
// The crash image's frame copy, about once a second at 60 Hz: each copy waits for the GPU (about
// 1.6 ms of CPU at 1280x720 on a software rasteriser), more than a whole empty frame; spread over 60
// frames it stays near 0.03 ms a frame, and a second-old image still shows what the player saw.
constexpr std::uint32_t kCrashImageEveryFrames = 60;

// VEMRA_EFFECT_SEED=<n> fixes the effects' random numbers and keeps their jobs on the game thread, so
// pictures repeat from run to run.
std::optional<std::uint32_t> EffectSeed() {
  const char* text = std::getenv("VEMRA_EFFECT_SEED");
  if (text == nullptr) return std::nullopt;
  char* end = nullptr;
  const unsigned long long seed = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || seed > 0xFFFFFFFFull) {
    vemra::platform::WriteDebugOutput(std::string("vemra: VEMRA_EFFECT_SEED=") + text +
                                      " is no 32-bit number; the effects are not seeded\n");
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(seed);
}

}  // namespace

EngineSteps::EngineSteps(std::string commandLine) : commandLine_(std::move(commandLine)) {}

EngineSteps::~EngineSteps() = default;

// ---- WinMain ----

void EngineSteps::ArmCrashReporter() {
  Brel::ArmCrashReporter(commandLine_);
  Brel::SendDebugOutputToLog(Brel::DefaultCrashReportPaths().log);
}

InstanceCheck EngineSteps::AcquireSingleInstance() {
  instanceLock_.emplace(vemra::platform::SingleInstanceLock::Acquire("vemra"));
  switch (instanceLock_->GetStatus()) {
    case vemra::platform::SingleInstanceLock::Status::Acquired: return InstanceCheck::Acquired;
    case vemra::platform::SingleInstanceLock::Status::HeldElsewhere: return InstanceCheck::AlreadyRunning;
    case vemra::platform::SingleInstanceLock::Status::Failed: break;
  }
  vemra::platform::WriteDebugOutput("vemra: single-instance check skipped: " + instanceLock_->Error() + "\n");
  return InstanceCheck::Unknown;
}

void EngineSteps::ShowErrorMessage(std::string_view caption, std::string_view text) {
  vemra::platform::ShowErrorMessage(caption, text);
}

bool EngineSteps::InstallationRequired() {
  return vemra::platform::InstallationRequired(vemra::platform::ExecutablePath().string());
}

void EngineSteps::ChangeToExecutableFolder() { vemra::platform::ChangeToExecutableFolder(); }

bool EngineSteps::AddPackage(const char* name) {
  if (!packages_) {
    packages_ = std::make_unique<Brel::PackageSet>();
    packageKey_.Build();
  }
  return packages_->AddPackage(name, &packageKey_);
}

void EngineSteps::PublishPackages() { packages_->SetCurrent(); }

void EngineSteps::WriteDebugLine(std::string_view line) { vemra::platform::WriteDebugOutput(line); }

bool EngineSteps::CreateMainWindow(int width, int height,
                                   const char* /*className: SDL has no window classes*/,
                                   const char* caption) {
  std::string error;
  window_ = vemra::platform::Window::Create({width, height, caption, true, true}, &error);
  if (!window_) {
    vemra::platform::WriteDebugOutput("vemra: cannot create the main window: " + error + "\n");
    return false;
  }
  if (!SetProgramIcon(window_->SdlWindow()))
    vemra::platform::WriteDebugOutput(std::string("vemra: no window icon: ") + SDL_GetError() + "\n");
  HostState& state = State();
  state.window = window_.get();
  state.gameWidth = width;
  state.gameHeight = height;
  // The driver stays loaded until the process ends, so nothing it allocated is left without its module
  // when leak checkers run at exit.
  SDL_GL_LoadLibrary(nullptr);
  // The window refuses the screen saver and monitor power-off for the whole run.
  SDL_DisableScreenSaver();
  // The input method starts closed.
  SDL_StopTextInput();
  return true;
}

void EngineSteps::RunMessageLoop() { RunMessagePump(*window_, State()); }

void EngineSteps::ClosePackages() { packages_.reset(); }

// ---- Initialize ----

void EngineSteps::PrepareMainThread() {
  // Locale, timer period and COM have no counterpart here: text conversions are explicit and sleeps
  // already have millisecond resolution. SSE arithmetic has no precision control.
  std::fesetround(FE_TONEAREST);
}

int EngineSteps::ReadRefreshRate() { return RefreshRateOf(*window_); }

FrameServices EngineSteps::MakeFrameServices() {
  FrameServices services;
  if (Brel::D3D11Graphics::IsCreated()) services.device = &frameDevice_;
  // The drawing module's passes and the layout environment's steps stay empty until those modules
  // are part of the engine.
  vemra::platform::Window* window = window_.get();
  services.refreshRateHz = [window] { return RefreshRateOf(*window); };
  services.printScreenDown = [key = PrintScreenKey()] { return key.Down(State().frameCount); };
  services.hooks.inputPoll = [this] {
    // Scripted input of this update step goes into SDL's queue, which the main thread takes; waiting
    // for it makes the step that does a line the step that sees it, however busy the machine is.
    if (inputAutomation_.AtUpdateStep(State().frameCount + 1)) AwaitMessagePump();
    Brel::PollInputNow();
  };
  services.displayModes = [window] { return DisplayModesOf(*window); };
  services.setWindowText = [window](std::string_view text) { SetCaptionFromCp932(*window, text); };
  services.showError = [](std::string_view caption, std::string_view text) {
    vemra::platform::ShowErrorMessage(caption, text);
  };
  services.requestWindowClose = [] { vemra::platform::Window::PostQuit(); };
  return services;
}

bool EngineSteps::InitializeScratchBlocks() {
  for (int arena = 0; arena < Brel::Allocator::kArenaCount; ++arena) {
    if (Brel::Allocator::Arena(arena).heap != nullptr) continue;
    vemra::platform::WriteDebugOutput(std::string("vemra: the \"") + Brel::Allocator::Arena(arena).name +
                                      "\" memory arena could not be reserved\n");
    return false;
  }
  if (!Brel::FrameAllocator::Initialize(kFrameBlockBytes)) {
    vemra::platform::WriteDebugOutput("vemra: the frame scratch block could not be reserved\n");
    return false;
  }
  if (!Brel::StackAllocator::Initialize(kStackBlockBytes)) {
    vemra::platform::WriteDebugOutput("vemra: the stack scratch block could not be reserved\n");
    return false;
  }
  return true;
}

void EngineSteps::StartWorkerThreads() { Brel::InitializeWorkerThreads({window_.get()}); }

bool EngineSteps::CreateGraphics(bool vsync) {
  const HostState& state = State();
  graphicsParams_.width = static_cast<std::uint32_t>(state.gameWidth);
  graphicsParams_.height = static_cast<std::uint32_t>(state.gameHeight);
  graphicsParams_.vsync = vsync ? 1 : 0;
  graphicsParams_.window = window_.get();
  graphicsParams_.stretch = 1;
  const bool created = Brel::D3D11Graphics::Create(graphicsParams_);
  if (!created)
    vemra::platform::WriteDebugOutput("vemra: no graphics device; the game runs without drawing\n");
  if (created) Brel::D3D11Graphics::CopyFramesForCrashRecord(kCrashImageEveryFrames);
  return created;
}

void EngineSteps::CreateGraphicsResources() { Brel::D3D11Graphics::CreateResources(graphicsParams_); }

void EngineSteps::InitializeInput() {
  // Devices a script attaches at step 0 are there before the backend counts the devices present.
  inputAutomation_.AttachStartDevices();
  std::string error;
  inputBackend_ = vemra::platform::SdlInputBackend::Create(&error);
  if (!error.empty()) vemra::platform::WriteDebugOutput("vemra: no game controllers: " + error + "\n");
  // Under scripted input the frame loop's poll is the only one: the state the game reads changes at
  // update steps alone, never halfway through one on the tick worker's schedule.
  Brel::InitializeInput(inputBackend_.get(), !inputAutomation_.Active());
  AddWindowEventObserver([](const vemra::platform::WindowEvent& event) {
    Brel::HandleInputWindowEvent(event);
    return false;
  });
}

void EngineSteps::InitializeSound() {
  // Start-up goes on without sound; the log says why there is none, or what plays it.
  std::string error;
  if (!Brel::InitializeSound(Brel::SoundSettings{}, &error)) {
    vemra::platform::WriteDebugOutput("vemra: no sound: " + error + "\n");
    return;
  }
  const auto* device = Brel::GetSoundDevice();
  vemra::platform::WriteDebugOutput("vemra: sound output \"" + device->DriverName() + "\" at " +
                                    std::to_string(device->OutputRate()) + " Hz\n");
}

void EngineSteps::CreateScriptMachine() { State().mainVM = Torvan::ScriptHost::CreateVM(); }

void EngineSteps::RegisterRootScriptAPI() {
  // The root functions act on the installed loop, and the boot script may already call them.
  gameLoop_ = std::make_unique<GameLoop>(State(), MakeFrameServices());
  InstallGameLoop(gameLoop_.get());
  RegisterScriptAPI(Sqrat::RootTable(State().mainVM));
}

void EngineSteps::SetUpLayoutGraphics() {
  Qel::DX11DeviceSet devices;
  if (Brel::D3D11Graphics::IsCreated()) devices = Brel::MakeLayoutDeviceSet(window_->SdlWindow());
  App::SetUpLayoutGraphics(Brel::PackageSet::GetCurrent() != nullptr, std::move(devices));
}

void EngineSteps::CreateLayoutSquirrelAPI() { Vosk::PublishSquirrelAPI(Vosk::CreateSquirrelAPI()); }

void EngineSteps::CreateLayoutEnvironment() {
  // The layout script environment ("libqel", plug-ins from "data/plugin"): not part of the engine yet.
}

void EngineSteps::CreateTorvanTable() {
  HSQUIRRELVM vm = State().mainVM;
  torvan_ = Sqrat::Table(vm);
  Sqrat::RootTable(vm).Bind("torvan", torvan_);
}

void EngineSteps::InstallCoreScriptAPI() { Torvan::InstallScriptAPI(torvan_); }

void EngineSteps::InitializeGraphicsAPI() {
  // Without a device the scripts still find `torvan.graphics`; nothing is drawn.
  if (!Brel::D3D11Graphics::IsCreated()) {
    Torvan::Graphics::CreateDrawingVM(torvan_);
    return;
  }
  Torvan::Graphics::Initialize(torvan_);
  FrameHooks& hooks = gameLoop_->Services().hooks;
  hooks.drawMainList = [] { Torvan::Graphics::Render(); };
  hooks.drawFrontList = [] { Torvan::Graphics::RenderFront(); };
}

void EngineSteps::RegisterInputAPI() { Torvan::RegisterInputAPI(torvan_); }

void EngineSteps::RegisterSoundAPI() { Torvan::RegisterSoundAPI(torvan_); }

void EngineSteps::RegisterAnimationAPI() { Torvan::RegisterAnimationAPI(torvan_, animationKinds_); }

void EngineSteps::RegisterIMEAPI() {
  Brel::InitializeIME(Brel::WorkerWindow());
  // After the keyboard's observer: the key state sees every key, whatever entry does with it.
  AddWindowEventObserver(&Brel::FilterIMEWindowEvent);
  Torvan::RegisterIMEFunctions(torvan_);
}

void EngineSteps::CreateEffectTable() {
  effect_ = Sqrat::Table(State().mainVM);
  torvan_.Bind("effect", effect_);
}

void EngineSteps::InitEffectAPI() {
  effects_ = Torvan::InitEffectAPI(
      effect_, kEffectFolder,
      {.packages = packages_.get(), .seed = EffectSeed(), .animationKinds = &animationKinds_});
  vemra::platform::WriteDebugOutput("vemra: effects engine with " + std::to_string(effects_->JobThreads()) +
                                    " job threads\n");
}

void EngineSteps::LoadEffectTextures() { effects_->LoadTexture(); }

void EngineSteps::RegisterNetworkAPI() { Torvan::RegisterNetworkAPI(torvan_); }

void EngineSteps::RunBootScript() {
  HSQUIRRELVM vm = State().mainVM;
  // The game goes on either way; the line says why nothing may happen (a compile error reports nothing
  // of its own).
  if (!Torvan::CompileFile(vm, kBootScript, Sqrat::RootTable(vm).GetObject())) {
    vemra::platform::WriteDebugOutput(std::string("vemra: ") + kBootScript + " did not run to its end\n");
  }
}

void EngineSteps::StartGameThread() {
  GiveUpDrawingContext();
  startupReferencesReleased_ = false;
  State().gameThread = std::thread([this] {
    // The machine's reference counts are not atomic: it stays the main thread's until that thread
    // has dropped its start-up references.
    startupReferencesReleased_.wait(false);
    TakeDrawingContext();
    GameThreadMain();
    GiveUpDrawingContext();
  });
}

void EngineSteps::ReleaseStartupReferences() {
  effect_ = Sqrat::Table();
  torvan_ = Sqrat::Table();
  startupReferencesReleased_ = true;
  startupReferencesReleased_.notify_one();
}

// ---- Shutdown ----

void EngineSteps::JoinGameThread() {
  HostState& state = State();
  if (state.gameThread.joinable()) state.gameThread.join();
  TakeDrawingContext();
}

void EngineSteps::ReleaseLayoutDocuments() {
  // Layout documents and plug-in release functions: the layout library is not part of the engine yet.
}

void EngineSteps::FinalizeIME() { Brel::FinalizeIME(); }

void EngineSteps::ShutdownScriptCallbacks() { Torvan::ShutdownScriptCallbacks(); }

void EngineSteps::FinalizeGraphicsAPI() {
  if (gameLoop_) {
    gameLoop_->Services().hooks.drawMainList = nullptr;
    gameLoop_->Services().hooks.drawFrontList = nullptr;
  }
  Torvan::Graphics::Finalize();
}

void EngineSteps::CloseScriptMachine() {
  HostState& state = State();
  if (state.mainVM != nullptr) sq_close(state.mainVM);
  state.mainVM = nullptr;
  InstallGameLoop(nullptr);
}

void EngineSteps::TerminateEffectAPI() { Torvan::TerminateEffectAPI(effects_); }

void EngineSteps::ReleaseLayoutPlugins() {
  // Unloads the layout plug-ins and deletes the layout environment: not part of the engine yet.
  // The layout graphics seam lets go of the GPU objects here, before the graphics module releases them.
  Qel::ReleaseHeldDeviceSet();
}

void EngineSteps::FreeLayoutSquirrelAPI() { Vosk::FreeSquirrelAPI(Vosk::TakePublishedSquirrelAPI()); }

void EngineSteps::FinalizeInput() {
  Brel::FinalizeInput();
  // Closes the devices and SDL's controller subsystem.
  inputBackend_.reset();
}

void EngineSteps::StopSound() {
  Brel::StopSoundThread();
  Brel::SoundSignal.disconnect_all_slots();
  // Slots disconnected by the line above are dropped by a firing.
  Brel::SoundSignal();
  Brel::FinalizeSound();  // closes the output device too
}

void EngineSteps::ReleaseGraphics() {
  if (!Brel::D3D11Graphics::IsCreated()) return;
  Brel::D3D11Graphics::Release();  // releases the module's resources first
}

void EngineSteps::StopWorkerThreads() { Brel::FinalizeWorkerThreads(); }

void EngineSteps::FreeScratchBlocks() {
  Brel::StackAllocator::Finalize();
  Brel::FrameAllocator::Finalize();
}

}  // namespace App
