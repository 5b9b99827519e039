#include "host/frame/app.h"

#include "host/frame/frame_pacing.h"
#include "host/frame/host_state.h"

namespace App {

int WinMain(StartupSteps& steps) {
  steps.ArmCrashReporter();
  if (steps.AcquireSingleInstance() == InstanceCheck::AlreadyRunning) {
    steps.ShowErrorMessage(kErrorCaption, kAlreadyRunningText);
    return 0;
  }
  if (steps.InstallationRequired()) {
    steps.ShowErrorMessage(kInstallCaption, kInstallText);
    return 0;
  }
  steps.ChangeToExecutableFolder();
  if (!steps.AddPackage(kMainPackage)) {
    // Ending without a word leaves nobody knowing why the game did not start.
    steps.WriteDebugLine(kMissingMainPackageLine);
    steps.ClosePackages();
    return kExitCannotStart;
  }
  steps.AddPackage(kOptionalPackage);
  steps.PublishPackages();
  if (!steps.CreateMainWindow(kWindowWidth, kWindowHeight, kClassName, kCaption)) {
    steps.ClosePackages();
    return kExitCannotStart;
  }
  if (!Initialize(steps)) {
    steps.FreeScratchBlocks();
    steps.ClosePackages();
    return kExitCannotStart;
  }
  steps.RunMessageLoop();
  Shutdown(steps);
  steps.ClosePackages();
  return 0;
}

bool Initialize(StartupSteps& steps) {
  HostState& state = State();
  steps.PrepareMainThread();
  state.vsyncEnabled = VsyncForRefreshRate(steps.ReadRefreshRate());
  state.backBufferWidth = state.gameWidth;
  state.backBufferHeight = state.gameHeight;
  if (!steps.InitializeScratchBlocks()) return false;
  steps.StartWorkerThreads();
  // A device that cannot be made is not fatal: the game runs on without drawing.
  if (steps.CreateGraphics(state.vsyncEnabled)) steps.CreateGraphicsResources();
  steps.InitializeInput();
  steps.InitializeSound();
  steps.CreateScriptMachine();
  steps.RegisterRootScriptAPI();
  steps.SetUpLayoutGraphics();
  steps.CreateLayoutSquirrelAPI();
  steps.CreateLayoutEnvironment();
  steps.CreateTorvanTable();
  steps.InstallCoreScriptAPI();
  steps.InitializeGraphicsAPI();
  steps.RegisterInputAPI();
  steps.RegisterSoundAPI();
  steps.RegisterAnimationAPI();
  steps.RegisterIMEAPI();
  steps.CreateEffectTable();
  steps.InitEffectAPI();
  steps.LoadEffectTextures();
  steps.RegisterNetworkAPI();
  state.scriptsReady = true;
  steps.RunBootScript();
  steps.StartGameThread();
  steps.ReleaseStartupReferences();
  return true;
}

void Shutdown(StartupSteps& steps) {
  State().quitRequested = true;
  steps.JoinGameThread();
  steps.ReleaseLayoutDocuments();
  steps.FinalizeIME();
  steps.ShutdownScriptCallbacks();
  steps.FinalizeGraphicsAPI();
  steps.CloseScriptMachine();
  steps.TerminateEffectAPI();
  steps.ReleaseLayoutPlugins();
  steps.FreeLayoutSquirrelAPI();
  steps.FinalizeInput();
  steps.StopSound();
  steps.ReleaseGraphics();
  steps.StopWorkerThreads();
  steps.FreeScratchBlocks();
}

}  // namespace App
