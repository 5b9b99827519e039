#include "host/script/game_folder_guard.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "host/files/game_folder_paths.h"

namespace Torvan {

void RequireGameFolderPath(std::string_view operation, std::string_view path) {
  if (std::optional<std::string> refusal = Brel::GameFolderRefusal(operation, path))
    throw std::runtime_error(*refusal);
}

bool RequireGameFolderPath(HSQUIRRELVM vm, std::string_view operation, std::string_view path) {
  const std::optional<std::string> refusal = Brel::GameFolderRefusal(operation, path);
  if (!refusal) return true;
  sq_throwerror(vm, refusal->c_str());
  return false;
}

}  // namespace Torvan
