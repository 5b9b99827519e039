#pragma once

// Opening and whole reads for the data file loaders.

#include <cstdint>
#include <vector>

#include "host/package/package_reader.h"

namespace Torvan {

// Opens a script-named data file through `set`; with no set it is a plain file, and then only a name
// inside the game folder (not absolute, no `..`) is opened.
bool OpenDataFile(Brel::PackageReader& reader, const char* path, const Brel::PackageSet* set);

// Reads `count` bytes at the reader's position; false when the file ends first.
bool ReadExactly(Brel::PackageReader& reader, void* destination, std::uint32_t count);

// Everything from the reader's position to the end of the file, followed by `zeroPadding` zero bytes.
bool ReadToEnd(Brel::PackageReader& reader, std::vector<char>& out, std::uint32_t zeroPadding = 0);

}  // namespace Torvan
