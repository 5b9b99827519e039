#include "framework/animation/layers/older_format_parts.h"

#include "render/mesh/object_pool.h"

namespace Torvan {

PartSourceRecord* NewSource() { return Brel::ObjectPool<PartSourceRecord>::New(); }

void ReleaseSource(PartSourceRecord* record) { Brel::ObjectPool<PartSourceRecord>::Delete(record); }

}  // namespace Torvan
