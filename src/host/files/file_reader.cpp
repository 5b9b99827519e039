#include "host/files/file_reader.h"

#include <cstring>

#include "host/files/path_hash.h"

namespace Brel {

FileReader::FileReader() : handle_(FileHooks::InvalidHandle()) {}

FileReader::~FileReader() {
  if (FileHooks::IsValid(handle_)) FileHooks::Close(handle_);
}

bool FileReader::IsOpen() const { return FileHooks::IsValid(handle_); }

bool FileReader::Open(const std::string& name) { return Open(name.c_str()); }

bool FileReader::Open(const char* name) {
  if (name == nullptr) return false;
  Close();  // reopening an open reader must not leak its handle
  handle_ = FileHooks::Open(name);
  DiscardBuffer();
  return FileHooks::IsValid(handle_);
}

void FileReader::Close() {
  if (!FileHooks::IsValid(handle_)) return;
  FileHooks::Close(handle_);
  handle_ = FileHooks::InvalidHandle();
}

bool FileReader::Read(void* destination, std::uint32_t count) {
  auto* out = static_cast<std::uint8_t*>(destination);
  if (cursor_ <= fill_ && count <= fill_ - cursor_) {
    if (count != 0) std::memcpy(out, buffer_ + cursor_, count);
    cursor_ += count;
    lastCount_ = count;
    return true;
  }

  const std::uint32_t available = cursor_ < fill_ ? fill_ - cursor_ : 0;
  if (available != 0) std::memcpy(out, buffer_ + cursor_, available);
  const std::uint32_t rest = count - available;

  // A large remainder goes straight to the caller's memory.
  if (rest >= kBufferSize) {
    std::uint32_t got = 0;
    FileHooks::Read(handle_, out + available, rest, &got);
    lastCount_ = available + got;
    DiscardBuffer();
    return lastCount_ == count;
  }

  std::uint32_t got = 0;
  FileHooks::Read(handle_, buffer_, kBufferSize, &got);
  fill_ = got > kBufferSize ? kBufferSize : got;
  if (fill_ < rest) {
    if (fill_ != 0) std::memcpy(out + available, buffer_, fill_);
    cursor_ = fill_;
    lastCount_ = available + fill_;
    return false;
  }
  std::memcpy(out + available, buffer_, rest);
  cursor_ = rest;
  lastCount_ = count;
  return true;
}

std::uint32_t FileReader::Seek(std::int32_t offset, std::int32_t origin) {
  std::int64_t distance = offset;
  if (origin == 1 && cursor_ < fill_) distance -= fill_ - cursor_;
  DiscardBuffer();
  return FileHooks::Seek(handle_, static_cast<std::int32_t>(distance), origin);
}

std::uint32_t FileReader::GetSize() { return FileHooks::Size(handle_); }

std::uint32_t FileReader::Tell() { return FileHooks::Tell(handle_); }

std::uint32_t FileReader::GetHash() {
  if (!FileHooks::IsValid(handle_)) return 0;
  const std::uint32_t saved = Tell();
  Seek(0, 0);
  std::uint32_t hash = kFnvOffsetBasis;
  std::uint8_t chunk[1024];
  for (;;) {
    std::memset(chunk, 0, sizeof chunk);
    Read(chunk, sizeof chunk);
    const std::uint32_t delivered = GetLastCount();
    if (delivered == 0) break;
    hash = Fnv1a32(chunk, delivered, hash);
  }
  Seek(static_cast<std::int32_t>(saved), 0);
  return hash;
}

}  // namespace Brel
