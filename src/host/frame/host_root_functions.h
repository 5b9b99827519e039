#pragma once
// The host's functions and values in the root table of the main machine: ExitGame, SetWindowMode,
// SetWindowText, GetFPS, GetCount, Sleep, SkipRender, GetResolution, IsFullScreen, isActiveWindow
// (false, never updated) and WIN32 (true). Each function tests its argument count ("wrong number of
// parameters") and converts its arguments by the binding conventions. They act on the installed game
// loop (game_loop.h) and raise a script error while none is installed.
#include <sqrat.h>

namespace App {

void RegisterScriptAPI(Sqrat::Table root);

}  // namespace App
