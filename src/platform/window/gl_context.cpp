#include "platform/window/gl_context.h"

#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace vemra::platform {

std::unique_ptr<GlContext> GlContext::Create(Window& window, std::string* error) {
  SDL_GLContext context = SDL_GL_CreateContext(window.SdlWindow());
  if (context == nullptr) {
    if (error) *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<GlContext> result(new GlContext(window, context));
  const int version = epoxy_gl_version();
  result->major_ = version / 10;
  result->minor_ = version % 10;
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  result->core_ = (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
  if (version < 33 || !result->core_) {
    if (error) *error = "the driver gave no OpenGL 3.3 core context";
    return nullptr;
  }
  return result;
}

GlContext::GlContext(Window& window, void* context) : window_(window), context_(context) {}

GlContext::~GlContext() {
  if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_.SdlWindow(), nullptr);
  SDL_GL_DeleteContext(context_);
}

bool GlContext::MakeCurrent() { return SDL_GL_MakeCurrent(window_.SdlWindow(), context_) == 0; }

void GlContext::ReleaseCurrent() {
  if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_.SdlWindow(), nullptr);
}

bool GlContext::IsCurrent() const { return SDL_GL_GetCurrentContext() == context_; }

void GlContext::SwapBuffers() { SDL_GL_SwapWindow(window_.SdlWindow()); }

bool GlContext::SetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

void GlContext::DrawableSize(int& width, int& height) const {
  SDL_GL_GetDrawableSize(window_.SdlWindow(), &width, &height);
}

}  // namespace vemra::platform
