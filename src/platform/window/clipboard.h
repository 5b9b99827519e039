#pragma once

// The system clipboard (the stand-in for CF_TEXT). Text is in UTF-8; a caller that hands it to
// scripts converts it to CP932.

#include <string>

namespace vemra::platform {

// The clipboard's text; empty when it holds none, or when SDL's video subsystem is not up: the
// clipboard belongs to it, and reading before a window exists must not start it.
std::string ClipboardText();

// Puts text on the clipboard; false, and nothing done, when SDL's video subsystem is not up (for the
// same reason) or the system refused it.
bool SetClipboardText(const std::string& utf8);

}  // namespace vemra::platform
