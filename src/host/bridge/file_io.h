#pragma once

// Qel::IFileIO: the layout library's file stream. The library reads and writes its documents, resources
// and scripts through whatever stream the host's open hooks (host/bridge/file_open_hooks.h) return, so
// the slot order below is shared with code built apart from the engine and must not change.

#include <cstdint>
#include <typeinfo>

namespace Qel {

class IFileIO {
 public:
  virtual ~IFileIO() = default;
  virtual bool Open(const char* name) = 0;
  virtual bool Read(void* buffer, std::uint32_t bytes) = 0;
  virtual bool Write(const void* buffer, std::uint32_t bytes) = 0;
  // Origin 0 begin, 1 current, 2 end. Returns the new position (32 bits).
  virtual std::uint32_t Seek(std::int32_t offset, std::int32_t origin) = 0;
  virtual void Close() = 0;
  // When `type` is the type of the object behind the stream: *out = that object, true. Else false.
  virtual bool QueryHandle(const std::type_info& type, void** out) = 0;
  // -1 when the size cannot be read.
  virtual std::int64_t Size() = 0;
};

}  // namespace Qel
