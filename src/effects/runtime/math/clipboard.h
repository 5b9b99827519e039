#pragma once

// Copies a text to the system clipboard (the camera's debug dump). Gives up silently when the text is
// empty or there is no clipboard to write to (no video subsystem).

#include <string>

namespace Ov {

// The text is in the engine's code page (CP932); the clipboard gets it as UTF-8.
void CopyToClipboard(const std::string& text);

}  // namespace Ov
