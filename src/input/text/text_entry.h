#pragma once
// Text entry for names and messages: while a script has entry open, committed characters and the
// editing keys of the main window go into one process-wide CP932 buffer with a cursor, which scripts
// read each frame. The window filter and the text-input switch run on the main thread; the script
// calls on the game thread. Text and cursor are shared under the entry lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window_event.h"

namespace vemra::platform {
class Window;
}

namespace Brel {

// Main thread, once, before the pump runs: remembers the window (its size bounds the input method's
// candidate area). Null is allowed: entry then edits the buffer without switching text input.
void InitializeIME(vemra::platform::Window* window);
// Opens entry; does nothing while it is open. `allowInputMethod` false lets in only what a closed
// input method types: characters of two CP932 bytes are dropped. Empty `allowedCharacters` allows
// every byte. Clears the finished flag; text and cursor stay.
void BeginIME(bool allowInputMethod, std::string_view allowedCharacters);
void EndIME();  // text and cursor stay
void FinalizeIME();
void SetIMEText(std::string_view text);
void SetIMECursor(long long n);
bool IsFinishedIME();

struct IMEState {
  std::string text;
  std::string composition;               // always empty: composing happens in the system's input method
  std::vector<std::uint8_t> attributes;  // always empty, likewise
  std::int32_t cursor = 0;
};
IMEState GetIMEState();

// The pump's observer (main thread): carries out text-input switches asked for by the game thread,
// then, while entry is open, edits the buffer. Returns true for records it used, which the window
// rules then never see.
bool FilterIMEWindowEvent(const vemra::platform::WindowEvent& event);

}  // namespace Brel
