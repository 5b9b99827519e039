#include "host/bridge/layout_file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "host/files/game_folder_paths.h"
#include "host/files/program_files.h"

namespace Qel {

bool CFileIO_ReaderBR::Open(const char* name) {
  const Brel::PackageSet* set = Brel::PackageSet::GetCurrent();
  if (set == nullptr) return false;
  return reader_.Open(name, set);
}

bool CFileIO_ReaderBR::Read(void* buffer, std::uint32_t bytes) { return reader_.Read(buffer, bytes); }

bool CFileIO_ReaderBR::Write(const void*, std::uint32_t) { return false; }

std::uint32_t CFileIO_ReaderBR::Seek(std::int32_t offset, std::int32_t origin) {
  return reader_.Seek(offset, origin);
}

void CFileIO_ReaderBR::Close() { reader_.Close(); }

bool CFileIO_ReaderBR::QueryHandle(const std::type_info& type, void** out) {
  if (type != typeid(Brel::PackageReader) || out == nullptr) return false;
  *out = &reader_;
  return true;
}

std::int64_t CFileIO_ReaderBR::Size() { return reader_.IsOpen() ? std::int64_t{reader_.GetSize()} : -1; }

bool CFileIO_Writer::Open(const char* name) {
  handle_ = file_handle();
  // Names come from layout documents: they may only name files below the game folder.
  if (name == nullptr || !Brel::IsGameFolderPath(name)) return false;
  // Nor the program's own files, which a document could otherwise truncate.
  if (Brel::IsProgramFile(name)) return false;
  handle_ = file_handle(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  return handle_.IsValid();
}

bool CFileIO_Writer::Read(void*, std::uint32_t) { return false; }

bool CFileIO_Writer::Write(const void* buffer, std::uint32_t bytes) {
  if (!handle_.IsValid()) return false;
  if (bytes == 0) return true;
  return buffer != nullptr && handle_.Write(buffer, bytes) == bytes;
}

std::uint32_t CFileIO_Writer::Seek(std::int32_t offset, std::int32_t origin) {
  if (origin < 0 || origin > 2) return 0xFFFFFFFFu;
  const int methods[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const std::int64_t position = handle_.Seek(offset, methods[origin]);
  return position < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(position);
}

void CFileIO_Writer::Close() { handle_ = file_handle(); }

bool CFileIO_Writer::QueryHandle(const std::type_info& type, void** out) {
  if (type != typeid(file_handle) || out == nullptr) return false;
  *out = &handle_;
  return true;
}

std::int64_t CFileIO_Writer::Size() { return handle_.Size(); }

}  // namespace Qel
