#pragma once

// Error message boxes (the stand-in for MessageBoxA with an OK button and the error icon).
//
// Both texts are UTF-8: callers holding CP932 bytes convert them first.

#include <string>
#include <string_view>

namespace vemra::platform {

// Shows caption and text in a modal box and returns when it is dismissed. Without a display (neither
// DISPLAY nor WAYLAND_DISPLAY set), or when the box cannot be shown, writes one line to stderr instead.
void ShowErrorMessage(std::string_view caption, std::string_view text);

// The stderr form: "<caption>: <text>\n", with the text's line breaks turned into spaces.
std::string FormatMessageLine(std::string_view caption, std::string_view text);

}  // namespace vemra::platform
