#pragma once

// The mouse cursor over the program's windows (the stand-in for ShowCursor, SetCursor and
// GetCursorPos). Needs SDL's video subsystem, which creating a Window brings up.

namespace vemra::platform {

struct CursorPoint {
  int x = 0;
  int y = 0;
};

void HideCursor();
// Shows the cursor with the system's arrow shape.
void ShowArrowCursor();
// Where the mouse is, in client coordinates of the window that has the mouse focus.
CursorPoint CursorPosition();

}  // namespace vemra::platform
