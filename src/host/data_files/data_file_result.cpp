#include "host/data_files/data_file_result.h"

#include "host/files/loose_folders.h"

namespace Torvan {

bool IsGameFolderPath(std::string_view path) { return Brel::CanonicalComponents(path).has_value(); }

DataFileResult RefusePath(std::string_view operation, std::string_view path) {
  std::string message(operation);
  message += ": the path '";
  message += path;
  message += "' leaves the game folder (absolute or with a '..' component)";
  return DataFileResult::Refusal(std::move(message));
}

}  // namespace Torvan
