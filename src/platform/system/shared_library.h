#pragma once

// A shared library loaded by full path (the stand-in for LoadLibrary / GetProcAddress / FreeLibrary).
// Only absolute paths are accepted: a bare name would make the loader search the library path, and a
// planted library of that name would run with the game's rights.

#include <filesystem>
#include <string>

namespace vemra::platform {

class SharedLibrary {
 public:
  // Not loaded.
  SharedLibrary() = default;
  // Loads the library at path (RTLD_NOW | RTLD_LOCAL). On failure Loaded() is false and Error() says why.
  explicit SharedLibrary(const std::filesystem::path& path);

  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  // Unloads the library; addresses found in it become invalid.
  ~SharedLibrary();

  bool Loaded() const { return handle_ != nullptr; }
  // Why the last load or lookup failed; empty after a success.
  const std::string& Error() const { return error_; }

  // The address of symbol name, or nullptr (with Error() set) when the library does not define it.
  void* FindSymbol(const std::string& name);

  template <typename Function>
  Function* FindFunction(const std::string& name) {
    return reinterpret_cast<Function*>(FindSymbol(name));
  }

 private:
  void Unload();

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace vemra::platform
