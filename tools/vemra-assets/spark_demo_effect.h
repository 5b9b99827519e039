#pragma once

// The demo's spark element definition (demo_spark.eft), written by `vemra-assets effect`.

#include "image_files.h"

namespace vemra::assets {

// Bolts crackling from a point with branches, a burst of plain polyline sparks and a burst of ribbons
// textured with `texture` and widest in their middle, a few pixels each about the definition's origin.
Bytes SparkDemoEffect(const char* texture);

}  // namespace vemra::assets
