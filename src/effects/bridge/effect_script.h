#pragma once

// The script table `effect`: LoadTexture, LoadEffect, Create, CreateActor, Clear, SetCamera,
// SetUpdateMask, Update and ConnectCamera, in that order, then GetStats for the demo's report. Each is
// a closure whose one free variable is the bridge it acts on, so the bridge must outlive the machine.
// Ids and masks are script integers taken as u32 bit patterns; a wrong argument count raises "wrong
// number of parameters", a wrong argument type a script error that names the argument.

#include <sqrat.h>

namespace Torvan {

class EffectAPI;

void BindEffectFunctions(Sqrat::Table effect, EffectAPI& api);

}  // namespace Torvan
