#pragma once

// Raises the refusal of a script-named path outside the game folder as a script error, the same text
// from both kinds of script function (host/files/game_folder_paths.h makes it).
//
// It lives with the script host, not with the script API, so the watch dog (below the API) reaches it too.

#include <string_view>

#include "squirrel.h"

namespace Torvan {

// For functions bound through the binding templates: throws, and the binding raises the exception's
// text as the script error.
void RequireGameFolderPath(std::string_view operation, std::string_view path);

// For raw natives: false once the refusal is raised on `vm`; the native then returns SQ_ERROR.
[[nodiscard]] bool RequireGameFolderPath(HSQUIRRELVM vm, std::string_view operation, std::string_view path);

}  // namespace Torvan
