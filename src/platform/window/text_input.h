#pragma once
// Committed-text records (WindowEventType::TextInput) from the keyboard and the system's input method.
// Main thread only: SDL's text input belongs to the thread that pumps the window's events.
namespace vemra::platform {

// Starts text records; the input method's candidate list keeps out of the given client area.
void StartTextInput(int areaWidth, int areaHeight);
void StopTextInput();
bool IsTextInputActive();

}  // namespace vemra::platform
