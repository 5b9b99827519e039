#pragma once
// Everything start-up and shutdown ask of the platform and of the engine modules, one operation per step,
// so that the order in app.h can run against a recording stand-in as well as against the engine. The
// program's own implementation lives with the program (app/), which links every module.
//
// Operations come in the order they are called. An operation whose module is not part of the engine yet
// still has its place here; the program implements it as an empty step that names what belongs there.
#include <string_view>

namespace App {

enum class InstanceCheck {
  Acquired,        // this process is the only instance
  AlreadyRunning,  // another instance holds the guard
  Unknown,         // the guard could not be taken (no runtime folder, ...): start anyway
};

class StartupSteps {
 public:
  virtual ~StartupSteps() = default;

  // WinMain. Texts are UTF-8.
  virtual void ArmCrashReporter() = 0;  // also routes the debug output into the crash log
  virtual InstanceCheck AcquireSingleInstance() = 0;
  virtual void ShowErrorMessage(std::string_view caption, std::string_view text) = 0;
  virtual bool InstallationRequired() = 0;  // path too short, or on optical media
  virtual void ChangeToExecutableFolder() = 0;
  virtual bool AddPackage(const char* name) = 0;
  virtual void PublishPackages() = 0;
  virtual void WriteDebugLine(std::string_view line) = 0;
  virtual bool CreateMainWindow(int width, int height, const char* className, const char* caption) = 0;
  virtual void RunMessageLoop() = 0;  // returns when the window is destroyed or the game has ended
  virtual void ClosePackages() = 0;

  // Initialize, in order.
  virtual void PrepareMainThread() = 0;  // floating-point rounding; locale, timer period, COM: none here
  virtual int ReadRefreshRate() = 0;     // Hz; 0 when unknown
  // False, after one debug-output line naming it, when a memory arena or scratch block is missing.
  virtual bool InitializeScratchBlocks() = 0;
  virtual void StartWorkerThreads() = 0;
  virtual bool CreateGraphics(bool vsync) = 0;
  virtual void CreateGraphicsResources() = 0;
  virtual void InitializeInput() = 0;
  virtual void InitializeSound() = 0;
  virtual void CreateScriptMachine() = 0;
  virtual void RegisterRootScriptAPI() = 0;
  virtual void SetUpLayoutGraphics() = 0;
  virtual void CreateLayoutSquirrelAPI() = 0;
  virtual void CreateLayoutEnvironment() = 0;
  virtual void CreateTorvanTable() = 0;
  virtual void InstallCoreScriptAPI() = 0;
  virtual void InitializeGraphicsAPI() = 0;
  virtual void RegisterInputAPI() = 0;
  virtual void RegisterSoundAPI() = 0;
  virtual void RegisterAnimationAPI() = 0;
  virtual void RegisterIMEAPI() = 0;
  virtual void CreateEffectTable() = 0;
  virtual void InitEffectAPI() = 0;
  virtual void LoadEffectTextures() = 0;
  virtual void RegisterNetworkAPI() = 0;
  virtual void RunBootScript() = 0;
  virtual void StartGameThread() = 0;
  virtual void ReleaseStartupReferences() = 0;

  // Shutdown, in order.
  virtual void JoinGameThread() = 0;
  virtual void ReleaseLayoutDocuments() = 0;
  virtual void FinalizeIME() = 0;
  virtual void ShutdownScriptCallbacks() = 0;
  virtual void FinalizeGraphicsAPI() = 0;
  virtual void CloseScriptMachine() = 0;
  virtual void TerminateEffectAPI() = 0;
  virtual void ReleaseLayoutPlugins() = 0;  // and deletes the layout environment
  virtual void FreeLayoutSquirrelAPI() = 0;
  virtual void FinalizeInput() = 0;
  virtual void StopSound() = 0;
  virtual void ReleaseGraphics() = 0;
  virtual void StopWorkerThreads() = 0;
  virtual void FreeScratchBlocks() = 0;
};

}  // namespace App
