// The C file behind `file`, stdin, stdout and stderr.
#pragma once

#include <cstdio>

#include "sqstdio.h"

namespace sqstd {

// The C library's SEEK_ value for an SQ_SEEK_ origin, or -1 for an unknown origin.
int c_seek_origin(SQInteger origin);

class FileStream final : public SQStream {
 public:
  FileStream(std::FILE* file, bool owns) : file_(file), owns_(owns) {}
  ~FileStream() { Close(); }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  SQInteger Read(void* buffer, SQInteger size) override;
  SQInteger Write(void* buffer, SQInteger size) override;
  SQInteger Flush() override;
  SQInteger Tell() override;
  SQInteger Len() override;
  SQInteger Seek(SQInteger offset, SQInteger origin) override;
  bool IsValid() override { return file_ != nullptr; }
  // At the end as soon as the position reaches the length, before a read has failed there.
  bool EOS() override;

  // Closes an owned file and detaches any file; later use reports an invalid stream.
  void Close();
  std::FILE* Handle() const { return file_; }

 private:
  std::FILE* file_;
  bool owns_;
};

}  // namespace sqstd
