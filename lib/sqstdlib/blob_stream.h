// The byte buffer behind `blob`: a growable array with a read/write position.
#pragma once

#include <vector>

#include "sqstdio.h"

namespace sqstd {

class BlobStream final : public SQStream {
 public:
  explicit BlobStream(SQInteger size);

  SQInteger Read(void* buffer, SQInteger size) override;
  // Writes at the position, growing the blob as needed; returns the bytes written (0 when out of memory).
  SQInteger Write(void* buffer, SQInteger size) override;
  SQInteger Flush() override { return 0; }
  SQInteger Tell() override { return pos_; }
  SQInteger Len() override { return static_cast<SQInteger>(data_.size()); }
  // Fails (-1) when the target lies outside [0, Len()].
  SQInteger Seek(SQInteger offset, SQInteger origin) override;
  bool IsValid() override { return true; }
  bool EOS() override { return pos_ >= Len(); }

  // New length, zero-filling growth; the position is clamped. False when out of memory.
  bool Resize(SQInteger size);
  unsigned char* Buffer() { return data_.data(); }
  BlobStream* Clone() const;

 private:
  std::vector<unsigned char> data_;
  SQInteger pos_ = 0;
};

}  // namespace sqstd
