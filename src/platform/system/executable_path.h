#pragma once

// Where the running program lives (the stand-in for GetModuleFileName of the program itself).

#include <filesystem>

namespace vemra::platform {

// The absolute path of the running executable, from /proc/self/exe; empty when it cannot be read.
std::filesystem::path ExecutablePath();

// The folder that holds the executable; empty when the path cannot be read.
std::filesystem::path ExecutableFolder();

// Makes ExecutableFolder the current folder. False when the folder is unknown or cannot be entered.
bool ChangeToExecutableFolder();

}  // namespace vemra::platform
