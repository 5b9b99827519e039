#pragma once

#include <memory>
#include <string>

namespace vemra::platform {

class Window;

// An OpenGL 3.3 core context on a Window (created with WindowDesc::opengl). A context is current on
// at most one thread at a time: creation makes it current on the creating thread; a thread that takes
// it over calls MakeCurrent, and the one that gives it up ReleaseCurrent.
class GlContext {
 public:
  static std::unique_ptr<GlContext> Create(Window& window, std::string* error = nullptr);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool MakeCurrent();
  void ReleaseCurrent();
  bool IsCurrent() const;  // current on the calling thread
  void SwapBuffers();
  // 0 = immediate, 1 = wait for vertical blank; false when the driver refuses (headless drivers may).
  bool SetSwapInterval(int interval);
  int MajorVersion() const { return major_; }
  int MinorVersion() const { return minor_; }
  bool IsCoreProfile() const { return core_; }
  void DrawableSize(int& width, int& height) const;

 private:
  GlContext(Window& window, void* context);
  Window& window_;
  void* context_;
  int major_ = 0, minor_ = 0;
  bool core_ = false;
};

}  // namespace vemra::platform
