#pragma once
// The input functions of the `torvan` table: key and controller queries over the module tables of
// input_polling.h, as they are at the time of the call (game thread).
//   IsKeyDown(key)        bit 7 of the keyboard byte of key & 0xFF
//   IsPushKey(key)        always false
//   GetJoyNum(), GetPadNum()          the controller count
//   IsActivePad(index)    index below the count (a negative index is not)
//   GetKeyboardState()    the lowest DIK code held, or -1
//   GetPadAxisState(), GetJoyAxisState()      the first axis code 256-263, over devices in order, whose
//                                             value has magnitude above 0.5, or -1
//   GetPadButtonState(), GetJoyButtonState()  the first code 512-528 then 0-31 that is on, or -1
#include "sqrat/table.h"

namespace Torvan {

void RegisterInputFunctions(Sqrat::Table& torvan);

}  // namespace Torvan
