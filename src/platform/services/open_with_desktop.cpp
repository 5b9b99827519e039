#include "platform/services/open_with_desktop.h"

#include "platform/services/detached_process.h"

namespace vemra::platform {

bool SpawnProgram(const std::vector<std::string>& arguments) { return SpawnDetached(arguments).has_value(); }

bool OpenWithDesktop(const std::string& target, const ProgramSpawner& spawn) {
  if (target.empty()) return false;
  return spawn({"xdg-open", target});
}

}  // namespace vemra::platform
