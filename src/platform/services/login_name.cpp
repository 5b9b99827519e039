#include "platform/services/login_name.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace vemra::platform {

namespace {

std::optional<std::string> PasswordEntryName() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> storage(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, storage.data(), storage.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

std::optional<std::string> SessionLoginName() {
  char name[256] = {};
  if (getlogin_r(name, sizeof name) != 0) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> UserVariable() {
  const char* user = getenv("USER");
  if (user == nullptr) return std::nullopt;
  return std::string(user);
}

}  // namespace

std::string ChooseLoginName(const std::optional<std::string>& passwordEntryName,
                            const std::optional<std::string>& sessionLoginName,
                            const std::optional<std::string>& userVariable) {
  for (const auto* source : {&passwordEntryName, &sessionLoginName, &userVariable}) {
    if (*source && !(*source)->empty()) return **source;
  }
  return {};
}

std::string LoginName() { return ChooseLoginName(PasswordEntryName(), SessionLoginName(), UserVariable()); }

}  // namespace vemra::platform
