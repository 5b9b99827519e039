#pragma once
// The script classes NetworkTableSrc and NetworkTableDst in `torvan`. Keyed reads and writes reach
// native _get, _set and _newslot: a source table stores integers, floats, bools and strings and
// refuses other values with a script error; a receiving table answers reads and ignores writes. Keys
// are strings; an integer key names the slot of its decimal text. A key that holds nothing reads null
// (or the instance's built-in member of that name, such as `tostring`).
#include "sqrat/table.h"

namespace Torvan {

void RegisterNetworkTables(Sqrat::Table torvan);

}  // namespace Torvan
