#include "input/text/text_entry.h"

#include <atomic>
#include <mutex>

#include "host/files/cp932_text.h"
#include "input/text/text_edit_buffer.h"
#include "platform/window/text_input.h"
#include "platform/window/window.h"

namespace Brel {

namespace {

using vemra::platform::WindowEvent;
using vemra::platform::WindowEventType;

// SDL scancodes are the USB keyboard usage ids.
constexpr int kReturn = 40;
constexpr int kEscape = 41;
constexpr int kBackspace = 42;
constexpr int kTab = 43;
constexpr int kDelete = 76;
constexpr int kRight = 79;
constexpr int kLeft = 80;
constexpr int kKeypadEnter = 88;
constexpr int kSeparator = 159;

enum class TextInputRequest : int { None, Start, Stop };

struct Module {
  std::mutex lock;  // the buffer, and the open/allowed changes of BeginIME and EndIME
  TextEditBuffer buffer;
  std::atomic<bool> open{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> allowInputMethod{true};
  std::atomic<TextInputRequest> request{TextInputRequest::None};
  vemra::platform::Window* window = nullptr;  // main thread only
  int areaWidth = 0, areaHeight = 0;
};

Module& State() {
  static Module module;
  return module;
}

void Ask(TextInputRequest request) {
  Module& m = State();
  m.request.store(request, std::memory_order_release);
  if (m.window != nullptr) vemra::platform::Window::PostWake();
}

void CarryOutRequest() {
  Module& m = State();
  if (m.request.load(std::memory_order_relaxed) == TextInputRequest::None) return;
  const TextInputRequest request = m.request.exchange(TextInputRequest::None, std::memory_order_acquire);
  if (m.window == nullptr) return;
  if (request == TextInputRequest::Start) vemra::platform::StartTextInput(m.areaWidth, m.areaHeight);
  if (request == TextInputRequest::Stop) vemra::platform::StopTextInput();
}

// One control byte of typed text, as a character message of that byte would act.
void ControlByte(unsigned char byte) {
  if (byte == 13 || byte == 27) State().finished.store(true, std::memory_order_relaxed);
}

void InsertCommittedText(std::string_view utf8) {
  Module& m = State();
  const std::string cp932 = Torvan::Utf8ToCp932Lossy(utf8);
  const bool twoByteAllowed = m.allowInputMethod.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> hold(m.lock);
  for (std::size_t i = 0; i < cp932.size();) {
    const auto byte = static_cast<unsigned char>(cp932[i]);
    const std::size_t length = IsCp932LeadByte(byte) && i + 1 < cp932.size() ? 2 : 1;
    if (byte == 8 || byte == 9 || byte == 13 || byte == 27) {
      ControlByte(byte);
    } else if (length == 1 || twoByteAllowed) {
      m.buffer.InsertCharacter(std::string_view(cp932).substr(i, length));
    }
    i += length;
  }
}

bool EditingKey(int scancode) {
  Module& m = State();
  switch (scancode) {
    case kBackspace: {
      std::lock_guard<std::mutex> hold(m.lock);
      m.buffer.Backspace();
      return true;
    }
    case kLeft: {
      std::lock_guard<std::mutex> hold(m.lock);
      m.buffer.MoveLeft();
      return true;
    }
    case kRight: {
      std::lock_guard<std::mutex> hold(m.lock);
      m.buffer.MoveRight();
      return true;
    }
    case kDelete: {
      std::lock_guard<std::mutex> hold(m.lock);
      m.buffer.Delete();
      return true;
    }
    case kReturn:
    case kKeypadEnter:
    case kSeparator:
    case kEscape: m.finished.store(true, std::memory_order_relaxed); return true;
    case kTab: return true;
    default: return false;
  }
}

}  // namespace

void InitializeIME(vemra::platform::Window* window) {
  Module& m = State();
  m.window = window;
  if (window != nullptr) {
    m.areaWidth = window->Width();
    m.areaHeight = window->Height();
  }
}

void BeginIME(bool allowInputMethod, std::string_view allowedCharacters) {
  Module& m = State();
  {
    std::lock_guard<std::mutex> hold(m.lock);
    if (m.open.load(std::memory_order_relaxed)) return;
    m.allowInputMethod.store(allowInputMethod, std::memory_order_relaxed);
    m.buffer.SetAllowed(allowedCharacters);
    m.finished.store(false, std::memory_order_relaxed);
    m.open.store(true, std::memory_order_release);
  }
  Ask(TextInputRequest::Start);
}

void EndIME() {
  Module& m = State();
  {
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.open.load(std::memory_order_relaxed)) return;
    m.open.store(false, std::memory_order_release);
  }
  Ask(TextInputRequest::Stop);
}

void FinalizeIME() {
  EndIME();
  // Shutdown runs on the main thread after the pump: nothing else will carry the request out.
  CarryOutRequest();
  State().window = nullptr;
}

void SetIMEText(std::string_view text) {
  Module& m = State();
  std::lock_guard<std::mutex> hold(m.lock);
  m.buffer.SetText(text);
}

void SetIMECursor(long long n) {
  Module& m = State();
  std::lock_guard<std::mutex> hold(m.lock);
  m.buffer.SetCursor(n);
}

bool IsFinishedIME() { return State().finished.load(std::memory_order_relaxed); }

IMEState GetIMEState() {
  Module& m = State();
  IMEState state;
  std::lock_guard<std::mutex> hold(m.lock);
  state.text = m.buffer.Text();
  state.cursor = static_cast<std::int32_t>(m.buffer.Cursor());
  return state;
}

bool FilterIMEWindowEvent(const WindowEvent& event) {
  CarryOutRequest();
  if (!State().open.load(std::memory_order_acquire)) return false;
  switch (event.type) {
    case WindowEventType::KeyDown: return EditingKey(event.scancode);
    case WindowEventType::TextInput: InsertCommittedText(event.text); return true;
    default: return false;
  }
}

}  // namespace Brel
