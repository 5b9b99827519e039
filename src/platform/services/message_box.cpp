#include "platform/services/message_box.h"

#include <SDL2/SDL.h>
#include <stdlib.h>

#include <cstdio>

namespace vemra::platform {

namespace {

bool DisplayAvailable() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = getenv(variable);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

}  // namespace

std::string FormatMessageLine(std::string_view caption, std::string_view text) {
  std::string line(caption);
  line += ": ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line += (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
  }
  line += '\n';
  return line;
}

void ShowErrorMessage(std::string_view caption, std::string_view text) {
  if (DisplayAvailable()) {
    const std::string captionText(caption);
    const std::string bodyText(text);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, captionText.c_str(), bodyText.c_str(), nullptr) == 0)
      return;
  }
  const std::string line = FormatMessageLine(caption, text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vemra::platform
