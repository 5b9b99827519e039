#pragma once
// The text-entry functions of the `torvan` table (game thread). They read their arguments from the
// stack and raise no errors: an argument of the wrong type counts as absent.
//   GetIMEState(table)           sets "text", "composition", "attr" (array of integers) and "cursor"
//   BeginIME([allowIME = true], [allowed])   opens entry; without `allowed` every character goes in
//   EndIME()
//   SetIMEText(text)             CP932 bytes; the cursor is placed again inside them
//   SetIMECursor(n)
//   IsFinishedIME()              true once Enter or Escape was typed since BeginIME
#include "sqrat/table.h"

namespace Torvan {

void RegisterIMEFunctions(Sqrat::Table& torvan);

}  // namespace Torvan
