#pragma once
// The network script API in `torvan`: NetworkServer and NetworkClient, then the replicated tables
// NetworkTableSrc and NetworkTableDst. The network keeps no module state of its own: each script object
// owns its transport and node, and their callbacks run in the main machine with the `torvan` table the
// script callbacks were installed with as `this`.
#include <sqrat.h>

namespace Torvan {

void RegisterNetworkAPI(Sqrat::Table torvan);

}  // namespace Torvan
