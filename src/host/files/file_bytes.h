#pragma once

// Reading a file of outside bytes with every size checked against the bytes left before anything is
// allocated or read. The first failure latches: later reads return zeros and do nothing, so a reader can
// finish a record and test `Ok()` once.
//
// The reader is a PackageReader (the engine's one way to read a data file by name): what is left is
// taken from the end and Tell, which is its read position. A bare FileReader's Tell runs ahead of that.
//
// The end starts at the file's size. A parser may bring it nearer to hold the reader of one record to
// that record's bytes (SetEnd), and move it back afterwards; it never lies past the file's size.

#include <cstdint>
#include <string>

#include "host/files/byte_order.h"
#include "host/files/file_reader.h"

namespace Brel {

class FileBytes {
 public:
  explicit FileBytes(FileReader& reader) : reader_(reader), end_(reader.GetSize()) {}

  bool Ok() const { return ok_; }
  void Fail() {
    if (ok_) failedAt_ = Position();
    ok_ = false;
  }
  // Where the first failure happened: the read position when a size did not fit or Fail was called.
  std::uint64_t FailedAt() const { return failedAt_; }
  std::uint64_t Position() { return reader_.Tell(); }
  std::uint64_t End() const { return end_; }
  // Clamped to the file's size; an end before the read position leaves nothing to read.
  void SetEnd(std::uint64_t end) { end_ = end < reader_.GetSize() ? end : reader_.GetSize(); }
  std::uint64_t Left() {
    const std::uint64_t position = Position();
    return ok_ && position < end_ ? end_ - position : 0;
  }
  // Whether `count` items of `width` bytes fit in what is left (fails the file when they do not).
  bool Fits(std::uint64_t count, std::uint64_t width) {
    if (ok_ && count * width <= Left()) return true;  // count and width are below 2^32 each
    Fail();
    return false;
  }

  std::uint32_t U32() {
    std::uint8_t bytes[4] = {};
    Bytes(bytes, 4);
    return ok_ ? LoadU32(bytes) : 0;
  }
  std::uint16_t U16() {
    std::uint8_t bytes[2] = {};
    Bytes(bytes, 2);
    return ok_ ? LoadU16(bytes) : 0;
  }
  std::uint8_t U8() {
    std::uint8_t byte = 0;
    Bytes(&byte, 1);
    return ok_ ? byte : 0;
  }
  // u32 length, then that many bytes; a length of 0 is an empty string.
  std::string String() {
    const std::uint32_t length = U32();
    if (!Fits(length, 1)) return {};
    std::string text(length, '\0');
    Bytes(text.data(), length);
    return ok_ ? text : std::string();
  }
  void Bytes(void* destination, std::uint32_t count) {
    if (count == 0 || !Fits(count, 1)) return;
    if (!reader_.Read(destination, count) || reader_.GetLastCount() != count) Fail();
  }
  // Short runs are read and dropped: a seek throws the reader's buffer away.
  void Skip(std::uint32_t count) {
    if (!Fits(count, 1)) return;
    if (count <= 64) {
      std::uint8_t scratch[64];
      Bytes(scratch, count);
      return;
    }
    reader_.Seek(std::int32_t(count), 1);
  }

 private:
  FileReader& reader_;
  std::uint64_t end_;
  std::uint64_t failedAt_ = 0;
  bool ok_ = true;
};

}  // namespace Brel
