#pragma once
// The script classes NetworkTableSrc and NetworkTableDst in `torvan`. Keyed reads and writes reach
// native _get, _set and _newslot: a source table stores integers, floats, bools and strings and
// refuses other values with a script error; a receiving table answers reads and ignores writes.
#include "sqrat/table.h"

namespace Torvan {

void RegisterNetworkTables(Sqrat::Table torvan);

}  // namespace Torvan
