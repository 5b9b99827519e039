#include "file_stream.h"

#include <sys/stat.h>

namespace sqstd {

SQInteger FileStream::Read(void* buffer, SQInteger size) {
  if (!file_ || size <= 0) return 0;
  return static_cast<SQInteger>(std::fread(buffer, 1, static_cast<std::size_t>(size), file_));
}

SQInteger FileStream::Write(void* buffer, SQInteger size) {
  if (!file_ || size <= 0) return 0;
  return static_cast<SQInteger>(std::fwrite(buffer, 1, static_cast<std::size_t>(size), file_));
}

SQInteger FileStream::Flush() { return file_ ? std::fflush(file_) : -1; }

SQInteger FileStream::Tell() { return file_ ? static_cast<SQInteger>(std::ftell(file_)) : -1; }

SQInteger FileStream::Len() {
  if (!file_) return -1;
  long here = std::ftell(file_);
  if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return static_cast<SQInteger>(end);
}

bool FileStream::EOS() {
  if (!file_) return true;
  if (std::feof(file_)) return true;
  // The size comes from the descriptor: seeking to the end and back, as Len() does, would drop
  // the read buffer on every call of a `while (!f.eos())` loop. Bytes still in the write buffer
  // lie before the position, so the end is the larger of the two.
  struct stat info;
  if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const long here = std::ftell(file_);
  return here >= 0 && here >= info.st_size;
}

int c_seek_origin(SQInteger origin) {
  switch (origin) {
    case SQ_SEEK_SET: return SEEK_SET;
    case SQ_SEEK_CUR: return SEEK_CUR;
    case SQ_SEEK_END: return SEEK_END;
    default: return -1;
  }
}

SQInteger FileStream::Seek(SQInteger offset, SQInteger origin) {
  const int whence = c_seek_origin(origin);
  if (!file_ || whence < 0) return -1;
  return std::fseek(file_, offset, whence) == 0 ? 0 : -1;
}

void FileStream::Close() {
  if (file_ && owns_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace sqstd
