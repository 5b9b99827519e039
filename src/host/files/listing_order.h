#pragma once

// The order the game's home file system lists a folder in: names compared code point by code point
// with ASCII letters folded to upper case (UTF-8 byte order is code point order, and '_' sorts after the
// letters); names that differ only in case by their bytes. A plain directory read is in an arbitrary
// order that differs between two copies of one folder, while scripts that take the first match or show
// files in listing order must see the same order everywhere.

#include <string_view>

namespace Brel {

bool ListedBefore(std::string_view nativeA, std::string_view nativeB);

}  // namespace Brel
