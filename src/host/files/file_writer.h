#pragma once

// The engine's binary file writer: straight through the C runtime, never into packages. The name is an
// engine name (converted at the file-name boundary; existing folders are found ignoring case).

#include <cstdint>
#include <cstdio>
#include <string>

namespace Brel {

class FileWriter {
 public:
  FileWriter() = default;
  virtual ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  virtual bool Open(const std::string& name);
  // Creates or truncates the file. False for a null name or a file that cannot be created.
  virtual bool Open(const char* name);
  virtual void Close();
  // True when all `size` bytes were written (0 bytes: true). GetLastCount: bytes written.
  virtual bool Write(const void* data, std::uint32_t size);
  // C origins (0 set, 1 current, 2 end); returns the low 32 bits of the new position, 0xFFFFFFFF when
  // closed or the seek fails.
  virtual std::uint32_t Seek(std::int32_t offset, std::int32_t origin);
  virtual std::uint32_t Tell();

  std::uint32_t GetLastCount() const { return lastCount_; }

 private:
  std::FILE* stream_ = nullptr;
  std::uint32_t lastCount_ = 0;
};

}  // namespace Brel
