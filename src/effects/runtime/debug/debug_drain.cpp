#include "effects/runtime/debug/debug_drain.h"

#include "effects/runtime/debug/prim_queue.h"
#include "effects/runtime/debug/print.h"

namespace Ov {

void DrainDebugDrawing(cDrawList& list) {
  list.drain();
  if (sPrim* prims = sPrim::Instance()) prims->endFrame();
  if (sPrint* printer = sPrint::Instance()) printer->endFrame();
}

}  // namespace Ov
