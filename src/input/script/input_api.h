#pragma once
// The input part of the `torvan` table, in its registration order: the class "DeviceMapping", the query
// functions (input_functions.h), then "InputState", "InputGlobal", "InputSingle", "InputMulti",
// "InputRecorder" and "InputCommand".
#include "sqrat/table.h"

namespace Torvan {

void RegisterInputAPI(Sqrat::Table& torvan);

}  // namespace Torvan
