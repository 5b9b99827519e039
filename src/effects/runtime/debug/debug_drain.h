#pragma once

// The end of a frame of debug drawing. The host routes the debug primitives' and debug text's
// registrations (objects that are no effect task) into a draw list of its own; after the effects have
// drawn it calls this with that list: the registrations are drawn, then the primitives are freed and
// the text's command area and cursors are reset for the next frame.

#include "effects/runtime/graphics/draw_list.h"

namespace Ov {

void DrainDebugDrawing(cDrawList& list);

}  // namespace Ov
