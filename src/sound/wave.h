#pragma once
// Brel::Wave: PCM sounds held whole in memory, from the engine's own wave file or a RIFF WAVE file.
//
// Engine wave file "BRWA" (little-endian):
//   0   4   magic "BRWA"
//   4   1   not used
//   5   18  format record: u16 tag, u16 channels, u32 rate, u32 bytes per second, u16 block align,
//           u16 bits, u16 extra size
//   23  4   u32 data size
//   27  ... PCM bytes
// RIFF WAVE: "RIFF", u32 size, "WAVE", then the "fmt " chunk first (16 or more bytes; the first 18 are
// the format record), then chunks skipped by their size until "data".
//
// Sizes in the file are bounded by the bytes it holds: a data chunk declared longer than the file is
// the shorter sound that is there. Loop points are sample frames x 4 bytes, whatever the format (the
// design's streaming player plays every sound as 16-bit stereo), clamped into the data.
#include <cstdint>

#include "platform/audio/sound_types.h"
#include "sound/decoder_base.h"

namespace Brel {

class PackageReader;

class Wave : public DecoderBase {
 public:
  Wave() = default;
  ~Wave() override;
  Wave(const Wave&) = delete;
  Wave& operator=(const Wave&) = delete;

  bool Open(const char* name, const PackageSet* set) override;
  std::uint32_t GetSampleRate() override { return format_.samplesPerSec; }
  std::uint32_t GetChannels() override { return format_.channels; }
  std::uint32_t Read(void* destination, std::uint32_t bytes) override;
  // To a multiple of 16 bytes, within the data.
  void Seek(double seconds) override;
  double Tell() override;
  std::uint32_t GetLength() override { return dataSize_; }

  const vemra::platform::audio::WaveFormatEx& GetFormat() const { return format_; }
  const std::uint8_t* GetData() const { return data_; }
  std::uint32_t GetLoopStart() const { return loopStart_; }
  std::uint32_t GetLoopEnd() const { return loopEnd_; }

 private:
  bool ParseEngineWave(PackageReader& reader);
  bool ParseRiffWave(PackageReader& reader);
  bool ReadFormat(PackageReader& reader, std::uint32_t size);
  // Reads up to `size` bytes (bounded by the bytes left) into the data block.
  bool ReadData(PackageReader& reader, std::uint32_t size);
  void SetLoop(std::uint64_t start, std::uint64_t end);

  vemra::platform::audio::WaveFormatEx format_;
  std::uint8_t* data_ = nullptr;  // a block of the "system" arena
  std::uint32_t blockSize_ = 0;
  std::uint32_t dataSize_ = 0;
  std::uint32_t position_ = 0;
  std::uint32_t loopStart_ = 0;
  std::uint32_t loopEnd_ = 0;  // 0: no loop
};

}  // namespace Brel
