#include "host/files/file_writer.h"

#include <optional>

#include "platform/files/file_names.h"

namespace Brel {

FileWriter::~FileWriter() { Close(); }

bool FileWriter::Open(const std::string& name) { return Open(name.c_str()); }

bool FileWriter::Open(const char* name) {
  if (name == nullptr) return false;
  Close();
  const std::optional<std::string> path = vemra::platform::ResolveEngineName(name);
  if (!path || path->empty()) return false;
  stream_ = std::fopen(path->c_str(), "wb");
  return stream_ != nullptr;
}

void FileWriter::Close() {
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
}

bool FileWriter::Write(const void* data, std::uint32_t size) {
  if (size == 0) {
    lastCount_ = 0;
    return true;
  }
  if (stream_ == nullptr || data == nullptr) {
    lastCount_ = 0;
    return false;
  }
  lastCount_ = static_cast<std::uint32_t>(std::fwrite(data, size, 1, stream_)) * size;
  return lastCount_ == size;
}

std::uint32_t FileWriter::Seek(std::int32_t offset, std::int32_t origin) {
  if (stream_ == nullptr || std::fseek(stream_, offset, origin) != 0) return 0xFFFFFFFFu;
  return Tell();
}

std::uint32_t FileWriter::Tell() {
  if (stream_ == nullptr) return 0xFFFFFFFFu;
  const long position = std::ftell(stream_);
  return position < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(position);
}

}  // namespace Brel
