#pragma once

// The name of the user running the program (the stand-in for GetUserName). The name is in the system's
// encoding (UTF-8 on our targets); a caller that hands it to scripts converts it to CP932.

#include <optional>
#include <string>

namespace vemra::platform {

// The first name available from: the password entry of the effective user, the session's login name,
// the USER environment variable. Empty when none of them gives one.
std::string LoginName();

// The choice LoginName makes, given what each source returned (nullopt or empty = not available).
std::string ChooseLoginName(const std::optional<std::string>& passwordEntryName,
                            const std::optional<std::string>& sessionLoginName,
                            const std::optional<std::string>& userVariable);

}  // namespace vemra::platform
