#pragma once

// Table files: a table byte image (host/table_image.h) saved compressed.
//   offset 0  u32 packed size P
//   offset 4  P bytes: the zlib stream of the image
//
// These are the native side of the script functions SaveTable, LoadTable and LoadTableEx. Saving
// replaces the file only once the new content is completely on the disk. Files read without the
// package set, and every file written, must be named inside the game folder (Refused otherwise).

#include <squirrel.h>

#include "host/data_files/data_file_result.h"

namespace Torvan {

// Failed for a null path, a table holding itself or over the image limits, or a write that fails.
DataFileResult SaveTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table);

// Merges a table file into `table` (read as a plain file). Failed, leaving the table as it was, for a
// missing, truncated or damaged file.
DataFileResult LoadTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table);
// As LoadTable, through the current package set when `fromPackage` is true.
DataFileResult LoadTableEx(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, bool fromPackage);

}  // namespace Torvan
