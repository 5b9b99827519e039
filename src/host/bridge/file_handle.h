#pragma once

// Qel::file_handle: a file descriptor shared by every copy of the handle and closed when the last copy
// goes. Reads and writes act only on regular files (the disk files of the layout library's streams):
// other kinds (devices, pipes) read and write nothing.

#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace Qel {

class file_handle {
 public:
  // No file.
  file_handle() = default;
  // Opens the engine name `name` (converted at the file-name boundary) with open(2)'s `flags` and
  // `mode`. The handle keeps no file when that fails; IsValid says which.
  file_handle(const char* name, int flags, mode_t mode);
  virtual ~file_handle() = default;
  file_handle(const file_handle&) = default;
  file_handle& operator=(const file_handle&) = default;
  // Takes over the other handle's file and leaves it empty.
  file_handle(file_handle&&) noexcept = default;
  file_handle& operator=(file_handle&&) noexcept = default;

  bool IsValid() const { return descriptor_ != nullptr; }
  bool IsRegularFile() const;

  // Bytes read; 0 at the end, on failure and when the handle is no regular file.
  virtual std::uint32_t Read(void* buffer, std::uint32_t bytes);
  // Bytes written, all of them unless the file refused the rest (full disk, size limit); 0 on failure
  // and when the handle is no regular file.
  virtual std::uint32_t Write(const void* buffer, std::uint32_t bytes);
  // lseek(2) origins (0 set, 1 current, 2 end); the new position, -1 on failure.
  virtual std::int64_t Seek(std::int64_t distance, int method);
  virtual std::int64_t Tell();
  // -1 on failure.
  virtual std::int64_t Size();

 private:
  struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
  };
  std::shared_ptr<Descriptor> descriptor_;
};

}  // namespace Qel
