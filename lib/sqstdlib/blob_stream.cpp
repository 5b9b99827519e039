#include "blob_stream.h"

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

namespace sqstd {

BlobStream::BlobStream(SQInteger size) {
  // Keep a buffer even for an empty blob so that sqstd_createblob can hand out a non-null pointer.
  data_.reserve(size > 0 ? static_cast<std::size_t>(size) : 1);
  data_.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
}

SQInteger BlobStream::Read(void* buffer, SQInteger size) {
  if (size <= 0 || EOS()) return 0;
  SQInteger n = std::min(size, Len() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += n;
  return n;
}

SQInteger BlobStream::Write(void* buffer, SQInteger size) {
  if (size <= 0) return 0;
  if (pos_ > INT_MAX - size) return 0;
  if (pos_ + size > Len() && !Resize(pos_ + size)) return 0;
  std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(size));
  pos_ += size;
  return size;
}

SQInteger BlobStream::Seek(SQInteger offset, SQInteger origin) {
  long long base;
  switch (origin) {
    case SQ_SEEK_SET: base = 0; break;
    case SQ_SEEK_CUR: base = pos_; break;
    case SQ_SEEK_END: base = Len(); break;
    default: return -1;
  }
  long long target = base + offset;
  if (target < 0 || target > Len()) return -1;
  pos_ = static_cast<SQInteger>(target);
  return 0;
}

bool BlobStream::Resize(SQInteger size) {
  if (size < 0) return false;
  try {
    data_.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  if (pos_ > size) pos_ = size;
  return true;
}

BlobStream* BlobStream::Clone() const {
  auto* copy = new (std::nothrow) BlobStream(0);
  if (!copy) return nullptr;
  try {
    copy->data_ = data_;
  } catch (const std::bad_alloc&) {
    delete copy;
    return nullptr;
  }
  copy->pos_ = pos_;
  return copy;
}

}  // namespace sqstd
