#pragma once

#include "platform/window/window_event.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace vemra::platform {

struct WindowDesc {
  int width = 1280;  // client area size in pixels
  int height = 720;
  std::string caption{};
  bool visible = true;
  bool opengl = true;  // the window can carry a GlContext
};

// The main window: an SDL window whose client area is exactly the requested size, not resizable.
// Creation brings up SDL's video subsystem (choosing the headless drivers when there is no display);
// destruction releases both. Events are polled on the thread that created the window.
class Window {
 public:
  // Returns null with a message in `error` when SDL cannot make the window.
  static std::unique_ptr<Window> Create(const WindowDesc& desc, std::string* error = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int Width() const;  // client size
  int Height() const;
  bool SetFullscreen(bool on);  // borderless desktop full screen; false when SDL refuses
  bool IsFullscreen() const;

  // Takes the next event for this window from the queue; false when the queue holds none.
  // Events of other windows and kinds this layer does not translate are dropped.
  bool PollEvent(WindowEvent& event);
  // Like PollEvent but waits up to timeoutMs for an event.
  bool WaitEvent(WindowEvent& event, int timeoutMs);

  // Puts a Quit event in the queue. Safe from any thread while SDL's video subsystem is up.
  static bool PostQuit();
  // Puts a Wake event carrying `token` in the queue, so the loop looks at requests other threads left
  // for it.
  static bool PostWake(std::uint32_t token = 0);

  SDL_Window* SdlWindow() const { return window_; }

 private:
  explicit Window(SDL_Window* window);
  bool Translate(const void* sdlEvent, WindowEvent& event) const;

  SDL_Window* window_;
  uint32_t id_;
};

}  // namespace vemra::platform
