#pragma once
// A StartupSteps that records each call by name and answers as configured.
#include <string>
#include <vector>

#include "host/frame/host_state.h"
#include "host/frame/startup_steps.h"

namespace App::testing {

class RecordingSteps final : public StartupSteps {
 public:
  std::vector<std::string> calls;
  InstanceCheck instance = InstanceCheck::Acquired;
  bool installationRequired = false;
  bool mainPackageOpens = true;
  bool optionalPackageOpens = true;
  bool windowOpens = true;
  bool graphicsOpens = true;
  int refreshRate = 60;
  bool scratchReady = true;
  std::string shownMessage;  // "caption|text"
  // Flags seen when the boot script and the join ran.
  bool scriptsReadyAtBoot = false;
  bool quitRequestedAtJoin = false;

  void ArmCrashReporter() override { Record("ArmCrashReporter"); }
  InstanceCheck AcquireSingleInstance() override { return Record("AcquireSingleInstance"), instance; }
  void ShowErrorMessage(std::string_view caption, std::string_view text) override {
    Record("ShowErrorMessage");
    shownMessage = std::string(caption) + "|" + std::string(text);
  }
  bool InstallationRequired() override { return Record("InstallationRequired"), installationRequired; }
  void ChangeToExecutableFolder() override { Record("ChangeToExecutableFolder"); }
  bool AddPackage(const char* name) override {
    Record(std::string("AddPackage ") + name);
    return std::string(name) == "vemra.pak" ? mainPackageOpens : optionalPackageOpens;
  }
  void PublishPackages() override { Record("PublishPackages"); }
  void WriteDebugLine(std::string_view line) override { Record("WriteDebugLine " + std::string(line)); }
  bool CreateMainWindow(int width, int height, const char* className, const char* caption) override {
    Record("CreateMainWindow " + std::to_string(width) + "x" + std::to_string(height) + " " + className +
           " " + caption);
    if (windowOpens) {
      State().gameWidth = width;
      State().gameHeight = height;
    }
    return windowOpens;
  }
  void RunMessageLoop() override { Record("RunMessageLoop"); }
  void ClosePackages() override { Record("ClosePackages"); }

  void PrepareMainThread() override { Record("PrepareMainThread"); }
  int ReadRefreshRate() override { return Record("ReadRefreshRate"), refreshRate; }
  bool InitializeScratchBlocks() override { return Record("InitializeScratchBlocks"), scratchReady; }
  void StartWorkerThreads() override { Record("StartWorkerThreads"); }
  bool CreateGraphics(bool vsync) override {
    Record(std::string("CreateGraphics vsync=") + (vsync ? "on" : "off"));
    return graphicsOpens;
  }
  void CreateGraphicsResources() override { Record("CreateGraphicsResources"); }
  void InitializeInput() override { Record("InitializeInput"); }
  void InitializeSound() override { Record("InitializeSound"); }
  void CreateScriptMachine() override { Record("CreateScriptMachine"); }
  void RegisterRootScriptAPI() override { Record("RegisterRootScriptAPI"); }
  void SetUpLayoutGraphics() override { Record("SetUpLayoutGraphics"); }
  void CreateLayoutSquirrelAPI() override { Record("CreateLayoutSquirrelAPI"); }
  void CreateLayoutEnvironment() override { Record("CreateLayoutEnvironment"); }
  void CreateTorvanTable() override { Record("CreateTorvanTable"); }
  void InstallCoreScriptAPI() override { Record("InstallCoreScriptAPI"); }
  void InitializeGraphicsAPI() override { Record("InitializeGraphicsAPI"); }
  void RegisterInputAPI() override { Record("RegisterInputAPI"); }
  void RegisterSoundAPI() override { Record("RegisterSoundAPI"); }
  void RegisterAnimationAPI() override { Record("RegisterAnimationAPI"); }
  void RegisterIMEAPI() override { Record("RegisterIMEAPI"); }
  void CreateEffectTable() override { Record("CreateEffectTable"); }
  void InitEffectAPI() override { Record("InitEffectAPI"); }
  void LoadEffectTextures() override { Record("LoadEffectTextures"); }
  void RegisterNetworkAPI() override { Record("RegisterNetworkAPI"); }
  void RunBootScript() override {
    Record("RunBootScript");
    scriptsReadyAtBoot = State().scriptsReady;
  }
  void StartGameThread() override { Record("StartGameThread"); }
  void ReleaseStartupReferences() override { Record("ReleaseStartupReferences"); }

  void JoinGameThread() override {
    Record("JoinGameThread");
    quitRequestedAtJoin = State().quitRequested;
  }
  void ReleaseLayoutDocuments() override { Record("ReleaseLayoutDocuments"); }
  void FinalizeIME() override { Record("FinalizeIME"); }
  void ShutdownScriptCallbacks() override { Record("ShutdownScriptCallbacks"); }
  void FinalizeGraphicsAPI() override { Record("FinalizeGraphicsAPI"); }
  void CloseScriptMachine() override { Record("CloseScriptMachine"); }
  void TerminateEffectAPI() override { Record("TerminateEffectAPI"); }
  void ReleaseLayoutPlugins() override { Record("ReleaseLayoutPlugins"); }
  void FreeLayoutSquirrelAPI() override { Record("FreeLayoutSquirrelAPI"); }
  void FinalizeInput() override { Record("FinalizeInput"); }
  void StopSound() override { Record("StopSound"); }
  void ReleaseGraphics() override { Record("ReleaseGraphics"); }
  void StopWorkerThreads() override { Record("StopWorkerThreads"); }
  void FreeScratchBlocks() override { Record("FreeScratchBlocks"); }

 private:
  void Record(std::string call) { calls.push_back(std::move(call)); }
};

// The host state back to its start-of-process values.
inline void ResetHostState() {
  HostState& state = State();
  state.window = nullptr;
  state.gameWidth = 640;
  state.gameHeight = 480;
  state.backBufferWidth = 0;
  state.backBufferHeight = 0;
  state.cursorAnchor = {-90, -90};
  state.cursorCountdown = 0;
  state.scriptsReady = false;
  state.vsyncEnabled = false;
  state.quitRequested = false;
  state.skipRenderOnce = false;
  state.frameCount = 0;
  state.framesPerSecond = 0;
  state.mainVM = nullptr;
}

}  // namespace App::testing
