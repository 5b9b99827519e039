#pragma once

// Buffered, read-only file with a 64 KB buffer inside the object.
//
// All file access goes through Brel::FileHooks. Sizes and positions are unsigned 32-bit. The underlying
// file stands ahead of the logical read position by the buffered bytes not yet delivered (fill - cursor);
// Tell reports the underlying position and only Seek with origin 1 corrects for the difference.

#include <cstdint>
#include <string>

#include "host/files/file_hooks.h"

namespace Brel {

class FileReader {
 public:
  static constexpr std::uint32_t kBufferSize = 65536;

  FileReader();
  virtual ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  virtual bool Open(const std::string& name);
  // False for a null name (nothing changes) or a file that cannot be opened. Expects a closed reader.
  virtual bool Open(const char* name);
  virtual void Close();
  // True when all `count` bytes were delivered; otherwise the bytes delivered are in `destination` and
  // GetLastCount says how many.
  virtual bool Read(void* destination, std::uint32_t count);
  // Origin 0 start, 1 logical position, 2 end. Empties the buffer; returns the hook's new position.
  virtual std::uint32_t Seek(std::int32_t offset, std::int32_t origin);
  virtual std::uint32_t GetSize();
  virtual std::uint32_t Tell();
  // FNV-1a (bytes unsigned) of the whole content, 0 when closed. Restores the position Tell reported.
  virtual std::uint32_t GetHash();

  std::uint32_t GetLastCount() const { return lastCount_; }
  bool IsOpen() const;

 protected:
  void DiscardBuffer() {
    fill_ = 0;
    cursor_ = 0;
  }

  FileHandle handle_;
  std::uint8_t buffer_[kBufferSize];
  std::uint32_t fill_ = 0;
  std::uint32_t cursor_ = kBufferSize;
  std::uint32_t lastCount_ = 0;
};

}  // namespace Brel
