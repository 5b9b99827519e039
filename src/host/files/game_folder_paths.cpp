#include "host/files/game_folder_paths.h"

#include "host/files/loose_folders.h"
#include "host/files/path_refusal.h"

namespace Brel {

bool IsGameFolderPath(std::string_view path) { return CanonicalComponents(path).has_value(); }

std::optional<std::string> GameFolderRefusal(std::string_view operation, std::string_view path) {
  if (IsGameFolderPath(path)) return std::nullopt;
  return PathRefusal(operation, path, "leaves the game folder (absolute or with a '..' component)");
}

}  // namespace Brel
