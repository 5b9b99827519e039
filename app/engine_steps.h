#pragma once
// The program's start-up and shutdown steps over the real platform and engine modules. The headless
// runner (tools/vemra-headless) derives from them: it keeps every module step and replaces those of the
// window and the devices.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <sqrat.h>

#include "effects/bridge/effect_api.h"
#include "framework/animation/layers/animation_kinds.h"
#include "graphics_frame_device.h"
#include "input_automation.h"
#include "host/frame/game_loop.h"
#include "host/package/package_key.h"
#include "host/package/package_set.h"
#include "host/frame/startup_steps.h"
#include "platform/input/sdl_input_backend.h"
#include "platform/services/single_instance_lock.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"

namespace App {

class EngineSteps : public StartupSteps {
 public:
  explicit EngineSteps(std::string commandLine);
  ~EngineSteps() override;

  void ArmCrashReporter() override;
  InstanceCheck AcquireSingleInstance() override;
  void ShowErrorMessage(std::string_view caption, std::string_view text) override;
  bool InstallationRequired() override;
  void ChangeToExecutableFolder() override;
  bool AddPackage(const char* name) override;
  void PublishPackages() override;
  void WriteDebugLine(std::string_view line) override;
  bool CreateMainWindow(int width, int height, const char* className, const char* caption) override;
  void RunMessageLoop() override;
  void ClosePackages() override;

  void PrepareMainThread() override;
  int ReadRefreshRate() override;
  bool InitializeScratchBlocks() override;
  void StartWorkerThreads() override;
  bool CreateGraphics(bool vsync) override;
  void CreateGraphicsResources() override;
  void InitializeInput() override;
  void InitializeSound() override;
  void CreateScriptMachine() override;
  void RegisterRootScriptAPI() override;
  void SetUpLayoutGraphics() override;
  void CreateLayoutSquirrelAPI() override;
  void CreateLayoutEnvironment() override;
  void CreateTorvanTable() override;
  void InstallCoreScriptAPI() override;
  void InitializeGraphicsAPI() override;
  void RegisterInputAPI() override;
  void RegisterSoundAPI() override;
  void RegisterAnimationAPI() override;
  void RegisterIMEAPI() override;
  void CreateEffectTable() override;
  void InitEffectAPI() override;
  void LoadEffectTextures() override;
  void RegisterNetworkAPI() override;
  void RunBootScript() override;
  void StartGameThread() override;
  void ReleaseStartupReferences() override;

  void JoinGameThread() override;
  void ReleaseLayoutDocuments() override;
  void FinalizeIME() override;
  void ShutdownScriptCallbacks() override;
  void FinalizeGraphicsAPI() override;
  void CloseScriptMachine() override;
  void TerminateEffectAPI() override;
  void ReleaseLayoutPlugins() override;
  void FreeLayoutSquirrelAPI() override;
  void FinalizeInput() override;
  void StopSound() override;
  void ReleaseGraphics() override;
  void StopWorkerThreads() override;
  void FreeScratchBlocks() override;

 protected:
  // What the frame loop uses of the window, the display and the input devices.
  virtual FrameServices MakeFrameServices();

 private:
  std::string commandLine_;
  // Held until the process ends, like the named mutex it stands for.
  std::optional<vemra::platform::SingleInstanceLock> instanceLock_;
  Brel::PackageKey packageKey_;
  std::unique_ptr<Brel::PackageSet> packages_;
  std::unique_ptr<vemra::platform::Window> window_;
  Brel::D3D11Graphics::InitParams graphicsParams_;
  GraphicsFrameDevice frameDevice_;
  std::unique_ptr<GameLoop> gameLoop_;
  std::unique_ptr<vemra::platform::SdlInputBackend> inputBackend_;
  InputAutomation inputAutomation_;
  Sqrat::Table torvan_;
  Sqrat::Table effect_;
  // The animation sets' layer and holder kinds: filled at start-up, read by every set load.
  Torvan::AnimationKinds animationKinds_;
  // The effects engine and the `effect` table's state: from InitEffectAPI to TerminateEffectAPI.
  std::unique_ptr<Torvan::EffectAPI> effects_;
  std::atomic<bool> startupReferencesReleased_{false};  // the game thread starts its loop once set
};

}  // namespace App
