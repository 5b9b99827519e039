#pragma once

// The slots where the host puts its file-open functions for the layout library. The library's own
// FileOpenRead / FileOpenWrite call the function in a slot when one is installed and fall back on its
// default reader or writer when the slot is empty. The library looks the slots up by the names it
// knows them by, "Function_FileOpenRead" and "Function_FileOpenWrite".
//
// Installed on the main thread before the game thread starts; read from any thread afterwards.

#include <string_view>

#include "host/bridge/file_io.h"

namespace Qel {

// A new open stream for `name`, owned by the caller; null on failure.
using FileOpenFunction = IFileIO* (*)(const char* name);

inline constexpr std::string_view kFileOpenReadName = "Function_FileOpenRead";
inline constexpr std::string_view kFileOpenWriteName = "Function_FileOpenWrite";

// Null empties a slot.
void InstallFileOpenHooks(FileOpenFunction read, FileOpenFunction write);
// The function in the slot of that name; null for an empty slot or an unknown name.
FileOpenFunction FindFileOpenHook(std::string_view name);

}  // namespace Qel
