#include "sound/wave.h"

#include <algorithm>
#include <cstring>

#include "host/files/byte_order.h"
#include "host/memory/allocator.h"
#include "host/package/package_reader.h"
#include "sound/loop_points.h"

namespace Brel {

namespace {

constexpr std::uint32_t kFormatRecordBytes = 18;
// Loop files count 16-bit stereo frames.
constexpr std::uint64_t kLoopFrameBytes = 4;

std::uint32_t BytesLeft(PackageReader& reader) {
  const std::uint32_t size = reader.GetSize();
  const std::uint32_t at = reader.Tell();
  return at < size ? size - at : 0;
}

}  // namespace

Wave::~Wave() { Allocator::Free(data_, Allocator::kSystem); }

bool Wave::Open(const char* name, const PackageSet* set) {
  PackageReader reader;
  if (!reader.Open(name, set)) return false;
  if (!ParseEngineWave(reader)) {
    reader.Seek(0, 0);
    if (!ParseRiffWave(reader)) return false;
  }
  const LoopPoints loop = ReadLoopPoints(name);
  SetLoop(loop.start * kLoopFrameBytes, loop.end * kLoopFrameBytes);
  position_ = 0;
  return true;
}

bool Wave::ReadFormat(PackageReader& reader, std::uint32_t size) {
  std::uint8_t record[kFormatRecordBytes] = {};
  const std::uint32_t wanted = std::min(size, kFormatRecordBytes);
  if (wanted > 0) {
    reader.Read(record, wanted);
    if (reader.GetLastCount() != wanted) return false;
  }
  format_.formatTag = LoadU16(record);
  format_.channels = LoadU16(record + 2);
  format_.samplesPerSec = LoadU32(record + 4);
  format_.avgBytesPerSec = LoadU32(record + 8);
  format_.blockAlign = LoadU16(record + 12);
  format_.bitsPerSample = LoadU16(record + 14);
  format_.extraSize = LoadU16(record + 16);
  return true;
}

bool Wave::ReadData(PackageReader& reader, std::uint32_t size) {
  size = std::min(size, BytesLeft(reader));
  if (size > blockSize_) {
    auto* block = static_cast<std::uint8_t*>(Allocator::Alloc(Allocator::kSystem, size));
    if (!block) return false;
    Allocator::Free(data_, Allocator::kSystem);
    data_ = block;
    blockSize_ = size;
  }
  std::uint32_t got = 0;
  if (size > 0) {
    reader.Read(data_, size);
    got = reader.GetLastCount();
  }
  // A file cut short under the reader leaves zeros, never earlier bytes of the block.
  if (blockSize_ > got) std::memset(data_ + got, 0, blockSize_ - got);
  dataSize_ = size;
  return true;
}

bool Wave::ParseEngineWave(PackageReader& reader) {
  std::uint32_t magic = 0;
  if (!reader.ReadU32(&magic) || magic != FourCharCode("BRWA")) return false;
  std::uint8_t unused = 0;
  reader.ReadU8(&unused);
  std::uint32_t size = 0;
  if (!ReadFormat(reader, kFormatRecordBytes) || !reader.ReadU32(&size)) size = 0;
  return ReadData(reader, size);
}

bool Wave::ParseRiffWave(PackageReader& reader) {
  std::uint32_t riff = 0, riffSize = 0, wave = 0, id = 0, size = 0;
  if (!reader.ReadU32(&riff) || riff != FourCharCode("RIFF") || !reader.ReadU32(&riffSize) ||
      !reader.ReadU32(&wave) || wave != FourCharCode("WAVE"))
    return false;
  if (!reader.ReadU32(&id) || id != FourCharCode("fmt ") || !reader.ReadU32(&size)) return false;
  format_ = {};
  if (!ReadFormat(reader, size)) return false;
  if (size > kFormatRecordBytes) {
    if (size - kFormatRecordBytes > BytesLeft(reader)) return false;
    reader.Seek(static_cast<std::int32_t>(size - kFormatRecordBytes), 1);
  }
  for (;;) {
    if (!reader.ReadU32(&id) || !reader.ReadU32(&size)) return false;
    if (id == FourCharCode("data")) break;
    if (size > BytesLeft(reader)) return false;
    reader.Seek(static_cast<std::int32_t>(size), 1);
  }
  if (size == 0 || BytesLeft(reader) == 0) return false;
  return ReadData(reader, size);
}

void Wave::SetLoop(std::uint64_t start, std::uint64_t end) {
  end = std::min<std::uint64_t>(end, dataSize_);
  if (end == 0 || start >= end) {
    loopStart_ = loopEnd_ = 0;
    return;
  }
  loopStart_ = static_cast<std::uint32_t>(start);
  loopEnd_ = static_cast<std::uint32_t>(end);
}

std::uint32_t Wave::Read(void* destination, std::uint32_t bytes) {
  auto* out = static_cast<std::uint8_t*>(destination);
  if (loopEnd_ == 0) {
    const std::uint32_t count = std::min(bytes, dataSize_ - std::min(position_, dataSize_));
    if (count > 0) std::memcpy(out, data_ + position_, count);
    position_ += count;
    return count;
  }
  const std::uint32_t loopLength = loopEnd_ - loopStart_;
  std::uint32_t done = 0;
  while (done < bytes) {
    // Past the loop end (after a seek) keeps its distance from it, as the loop would have.
    if (position_ >= loopEnd_) position_ = loopStart_ + (position_ - loopEnd_) % loopLength;
    const std::uint32_t count = std::min(bytes - done, loopEnd_ - position_);
    std::memcpy(out + done, data_ + position_, count);
    position_ += count;
    done += count;
  }
  return bytes;
}

void Wave::Seek(double seconds) {
  const double bytes = static_cast<double>(format_.avgBytesPerSec) * seconds;
  const std::uint32_t position = bytes <= 0           ? 0
                                 : bytes >= dataSize_ ? dataSize_
                                                      : static_cast<std::uint32_t>(bytes);
  position_ = position & ~std::uint32_t{15};
}

double Wave::Tell() {
  return format_.avgBytesPerSec == 0 ? 0.0 : static_cast<double>(position_) / format_.avgBytesPerSec;
}

}  // namespace Brel
