#pragma once
// The program's own files: the executable, the packages beside it ("vemra.pak", "vemrab.pak") and the
// log and crash-image files. No write a script can cause may replace, remove or rename one of them, or
// a folder that holds one, so a game script can never break the installation.
//
// Every script-reachable writer calls ProgramFileRefusal with the engine name it is about to write.
// The name is compared as the file system will see it: converted at the file-name boundary, looked up
// case-insensitively, made absolute, symbolic links resolved, and then compared ignoring ASCII case,
// so no other spelling of a protected file gets past.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Brel {

// The protected files of the running program, from its executable's path.
std::vector<std::filesystem::path> DefaultProgramFiles();

// Replaces the protected list (tests protect files of their own); empty restores DefaultProgramFiles.
void ProtectProgramFiles(std::vector<std::filesystem::path> files);

// True when writing, removing or renaming `engineName` would touch a protected file.
bool IsProgramFile(std::string_view engineName);

// nullopt when `engineName` may be written; otherwise the script-error text naming `operation` and
// the path.
std::optional<std::string> ProgramFileRefusal(std::string_view operation, std::string_view engineName);

}  // namespace Brel
