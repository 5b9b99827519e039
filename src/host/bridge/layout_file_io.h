#pragma once

// The host's two streams for the layout library: CFileIO_ReaderBR reads through the current package set
// (package entries, and loose files only in the folders the set allows), CFileIO_Writer writes plain
// files inside the game folder.

#include "host/bridge/file_handle.h"
#include "host/bridge/file_io.h"
#include "host/package/package_reader.h"

namespace Qel {

class CFileIO_ReaderBR final : public IFileIO {
 public:
  // False without a current package set: the set's rules decide what may be read.
  bool Open(const char* name) override;
  // True when any bytes were delivered (the reader's own rule); the count is the reader's last count.
  bool Read(void* buffer, std::uint32_t bytes) override;
  bool Write(const void* buffer, std::uint32_t bytes) override;
  // The reader's seek: the position in the underlying file.
  std::uint32_t Seek(std::int32_t offset, std::int32_t origin) override;
  void Close() override;
  // Answers for Brel::PackageReader.
  bool QueryHandle(const std::type_info& type, void** out) override;
  std::int64_t Size() override;

  Brel::PackageReader& Reader() { return reader_; }

 private:
  Brel::PackageReader reader_;
};

class CFileIO_Writer final : public IFileIO {
 public:
  // Creates the file, or empties an existing one. False for a name that leaves the game folder
  // (absolute, or with a `..` component) and for a file that cannot be created.
  bool Open(const char* name) override;
  bool Read(void* buffer, std::uint32_t bytes) override;
  // True only when every byte reached the file (0 bytes: true); false when no file is open.
  bool Write(const void* buffer, std::uint32_t bytes) override;
  // The low 32 bits of the new position; 0xFFFFFFFF on failure (closed, before the start, bad origin).
  std::uint32_t Seek(std::int32_t offset, std::int32_t origin) override;
  void Close() override;
  // Answers for Qel::file_handle.
  bool QueryHandle(const std::type_info& type, void** out) override;
  std::int64_t Size() override;

 private:
  file_handle handle_;
};

}  // namespace Qel
