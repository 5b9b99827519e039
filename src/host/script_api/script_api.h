#pragma once
// The first registrar start-up runs on the `torvan` table of the main machine.
#include <sqrat.h>

namespace Torvan {

// In this order: keeps the table (one reference of its own) as the script callbacks' environment,
// records its machine as the main machine, switches the release hooks to their live forms and connects
// the update function to UpdateSignal (all four by InstallScriptCallbacks; no signal fires during this
// call, so the early connection is not observable); then binds the core functions and the value
// classes into the table.
void InstallScriptAPI(Sqrat::Table torvan);

}  // namespace Torvan
