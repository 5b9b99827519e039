#pragma once
// What start-up hands the layout library: its file-open hooks and its graphics device set.

#include "host/bridge/file_io.h"
#include "render/bridge/layout_device_set.h"

namespace App {

// A new open stream over the current package set / a new written file (see host/bridge/layout_file_io.h);
// null when the name cannot be opened. The caller owns the stream.
Qel::IFileIO* OpenLayoutFileRead(const char* name);
Qel::IFileIO* OpenLayoutFileWrite(const char* name);

// Installs the file-open hooks when a package set is current (without one the library keeps its own
// openers), then hands `set` to the layout graphics seam. Always true.
bool SetUpLayoutGraphics(bool hasPackageSet, Qel::DX11DeviceSet set);

}  // namespace App
