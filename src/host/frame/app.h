#pragma once
// The program's entry and exit: the start-up checks, the package files, the main window, the engine's
// bring-up and tear-down in their fixed orders, with the message pump in between. Every platform and
// module call goes through StartupSteps.
#include "host/frame/startup_steps.h"

namespace App {

inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
inline constexpr char kClassName[] = "vemra";
inline constexpr char kCaption[] = "Ossilane";
inline constexpr char kMainPackage[] = "vemra.pak";
inline constexpr char kOptionalPackage[] = "vemrab.pak";
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kAlreadyRunningText[] = "ゲームが既に起動しています。";
inline constexpr char kInstallCaption[] = "HDDから起動して下さい";
inline constexpr char kInstallText[] =
    "本ソフトウェアの起動にはインストール作業が必要です。\n詳しくは製品に付属のドキュメントをお読みください"
    "。";
inline constexpr char kMissingMainPackageLine[] = "vemra: cannot open vemra.pak in the program's folder\n";

// The exit code when the game could not start at all (no vemra.pak, no window). Those ends are silent
// for the user, so launchers and scripts must at least see a failure; the refusals that show a message
// (second instance, install location) and every normal end return 0.
inline constexpr int kExitCannotStart = 1;

// The whole run; the process's exit code (0, or kExitCannotStart).
int WinMain(StartupSteps& steps);

// Brings every module up (the boot script runs here, on the calling thread) and starts the game thread.
// Only missing memory ends the program (false, before any thread starts): every allocation would fail.
// A module that cannot start leaves the game running without it.
bool Initialize(StartupSteps& steps);

// Sets the quit flag, joins the game thread and tears every module down.
void Shutdown(StartupSteps& steps);

}  // namespace App
