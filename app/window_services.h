#pragma once
// What the frame loop asks of the window system about the main window.
#include <string_view>
#include <vector>

#include "host/frame/frame_services.h"

namespace vemra::platform {
class Window;
}

namespace App {

// Of the display that holds the window; 0 when unknown.
int RefreshRateOf(vemra::platform::Window& window);
// Every mode of that display, largest first; modes that differ only in depth or rate repeat the size.
std::vector<DisplayModeSize> DisplayModesOf(vemra::platform::Window& window);
// The caption from CP932 bytes (as scripts hold text); bytes that are not CP932 become '?'.
void SetCaptionFromCp932(vemra::platform::Window& window, std::string_view text);

// The Print Screen key is down now. Automated runs can stand in for one press: with
// VEMRA_PRINT_SCREEN_AT_FRAME=n in the environment the key reads as down during update step n.
class PrintScreenKey {
 public:
  PrintScreenKey();
  bool Down(int frameCount) const;

 private:
  int automatedFrame_ = 0;
};

}  // namespace App
