#pragma once

// Script file operations stay inside the game folder: nothing absolute, no `..` component.

#include <optional>
#include <string>
#include <string_view>

namespace Brel {

bool IsGameFolderPath(std::string_view path);

// nullopt when `path` stays inside the game folder; otherwise the script-error text naming `operation`
// and the path.
std::optional<std::string> GameFolderRefusal(std::string_view operation, std::string_view path);

}  // namespace Brel
