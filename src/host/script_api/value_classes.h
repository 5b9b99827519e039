#pragma once
// Registers the script value classes Vector3, IndexVector3 (derived from Vector3), Matrix and Rect into
// a table of one machine (the engine uses its `torvan` table). Natives may take these instances as
// Torvan::SqVector3 or Brel::VECTOR3, Torvan::SqMatrix or Brel::MATRIX, and Brel::RECTF.
#include <sqrat.h>

namespace Torvan {

void RegisterValueClasses(Sqrat::Table target);

}  // namespace Torvan
