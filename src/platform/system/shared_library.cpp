#include "platform/system/shared_library.h"

#include <dlfcn.h>

#include <utility>

namespace vemra::platform {

namespace {

std::string LastLoaderError(const std::string& fallback) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : fallback;
}

}  // namespace

SharedLibrary::SharedLibrary(const std::filesystem::path& path) {
  if (!path.is_absolute()) {
    error_ = "refusing to load \"" + path.string() + "\": not an absolute path";
    return;
  }
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = LastLoaderError("cannot load " + path.string());
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() { Unload(); }

void SharedLibrary::Unload() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* SharedLibrary::FindSymbol(const std::string& name) {
  if (handle_ == nullptr) {
    error_ = "no library loaded";
    return nullptr;
  }
  dlerror();  // a defined symbol may have the address 0, so failure is judged by dlerror alone
  void* address = dlsym(handle_, name.c_str());
  const char* text = dlerror();
  error_ = text != nullptr ? text : "";
  return address;
}

}  // namespace vemra::platform
