#include "platform/window/window.h"

#include "platform/window/video_drivers.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace vemra::platform {

namespace {

constexpr Uint32 kNoEventType = static_cast<Uint32>(-1);

// One user event number for the whole process, taken the first time anyone asks.
Uint32 WakeEventType() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowDesc& desc, std::string* error) {
  auto fail = [&](const char* what) -> std::unique_ptr<Window> {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  if (desc.width <= 0 || desc.height <= 0) {
    if (error) *error = "window size must be positive";
    return nullptr;
  }
  SelectHeadlessDriversIfNeeded();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL video");
  if (desc.opengl) {
    // OpenGL 3.3 core with a depth-less default framebuffer: the GPU layer draws into its own
    // render targets, and into the window only what needs no depth.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // With alpha the window stores what the back buffer does, so the back buffer can be drawn in it. A
    // desktop compositor would show the desktop through a window's alpha: only offscreen windows have it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool offscreen = driver && std::strcmp(driver, "offscreen") == 0;
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, offscreen ? 8 : 0);
    // No draw tests against it (the GPU layer draws into the window only with depth and stencil tests
    // off). It is there for llvmpipe (Mesa 22.3), which shades a target without depth or stencil storage
    // through a fixed-point path that gets premultiplied output wrong (gl_window_probe.h).
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, offscreen ? 8 : 0);
  }
  Uint32 flags = desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (desc.opengl) flags |= SDL_WINDOW_OPENGL;
  SDL_Window* window = SDL_CreateWindow(desc.caption.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, desc.width, desc.height, flags);
  if (window == nullptr) {
    auto result = fail("SDL_CreateWindow");
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return result;
  }
  return std::unique_ptr<Window>(new Window(window));
}

Window::Window(SDL_Window* window) : window_(window), id_(SDL_GetWindowID(window)) {}

Window::~Window() {
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int Window::Width() const {
  int w = 0;
  SDL_GetWindowSize(window_, &w, nullptr);
  return w;
}

int Window::Height() const {
  int h = 0;
  SDL_GetWindowSize(window_, nullptr, &h);
  return h;
}

bool Window::SetFullscreen(bool on) {
  return SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool Window::IsFullscreen() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

bool Window::PollEvent(WindowEvent& event) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (Translate(&e, event)) return true;
  }
  return false;
}

bool Window::WaitEvent(WindowEvent& event, int timeoutMs) {
  if (PollEvent(event)) return true;
  const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(timeoutMs < 0 ? 0 : timeoutMs);
  SDL_Event e;
  for (;;) {
    const Uint64 now = SDL_GetTicks64();
    if (now >= deadline) return false;
    if (!SDL_WaitEventTimeout(&e, static_cast<int>(deadline - now))) continue;
    if (Translate(&e, event)) return true;
  }
}

bool Window::PostQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return SDL_PushEvent(&e) == 1;
}

bool Window::PostWake(std::uint32_t token) {
  if (WakeEventType() == kNoEventType) return false;
  SDL_Event e{};
  e.type = WakeEventType();
  e.user.code = static_cast<Sint32>(token);
  return SDL_PushEvent(&e) == 1;
}

bool Window::Translate(const void* sdlEvent, WindowEvent& event) const {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  event = WindowEvent{};
  switch (e.type) {
    case SDL_QUIT: event.type = WindowEventType::Quit; return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.windowID != id_ && e.key.windowID != 0) return false;
      event.type = e.type == SDL_KEYDOWN ? WindowEventType::KeyDown : WindowEventType::KeyUp;
      event.scancode = e.key.keysym.scancode;
      event.repeat = e.key.repeat != 0;
      event.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      return true;
    case SDL_TEXTINPUT:
      if (e.text.windowID != id_ && e.text.windowID != 0) return false;
      event.type = WindowEventType::TextInput;
      event.text = e.text.text;
      return true;
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != id_) return false;
      event.type = WindowEventType::MouseMoved;
      event.x = e.motion.x;
      event.y = e.motion.y;
      return true;
    // A controller arrives as both a joystick and a controller event, and devices present at start
    // arrive too: the instance id lets a receiver count each once.
    case SDL_JOYDEVICEADDED:
    case SDL_CONTROLLERDEVICEADDED:
      event.type = WindowEventType::PadAdded;
      event.device =
          SDL_JoystickGetDeviceInstanceID(e.type == SDL_JOYDEVICEADDED ? e.jdevice.which : e.cdevice.which);
      return event.device >= 0;
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMOVED:
      event.type = WindowEventType::PadRemoved;
      event.device = e.type == SDL_JOYDEVICEREMOVED ? e.jdevice.which : e.cdevice.which;
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != id_) return false;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: event.type = WindowEventType::CloseRequested; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: event.type = WindowEventType::FocusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: event.type = WindowEventType::FocusLost; return true;
        case SDL_WINDOWEVENT_MINIMIZED: event.type = WindowEventType::Minimised; return true;
        case SDL_WINDOWEVENT_RESTORED: event.type = WindowEventType::Restored; return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          event.type = WindowEventType::Resized;
          event.width = e.window.data1;
          event.height = e.window.data2;
          return true;
        default: return false;
      }
    default:
      if (e.type != WakeEventType() || WakeEventType() == kNoEventType) return false;
      event.type = WindowEventType::Wake;
      event.token = static_cast<std::uint32_t>(e.user.code);
      return true;
  }
}

}  // namespace vemra::platform
