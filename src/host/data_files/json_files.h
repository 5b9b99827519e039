#pragma once

// JSON data files into script tables: the native side of the script function LoadJSONtoTable.

#include <squirrel.h>

#include <string>

namespace Torvan {

// Reads the file through the current package set and raw-sets the members of its root object into
// `table`, in member-name order: booleans as bool, numbers as integers truncated toward zero (clamped
// to the 32-bit range), strings as their bytes, arrays as new arrays, objects as new tables, null as
// null. False when `table` is not a table, the file cannot be read, the text is not valid JSON (nested
// at most 100 deep; a number beyond the double range is a syntax error), its root is not an object, or
// filling fails; the reason (a parse error with its line) goes to `why` when it is given.
bool LoadJSONtoTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* why = nullptr);

}  // namespace Torvan
