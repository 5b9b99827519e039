#pragma once
// The interface the sound players read 16-bit PCM through. A decoder owns the bytes of its sound (the
// PCM data or the compressed file) and applies the sound's loop: a read that reaches the loop end goes
// on at the loop start, to the sample.
#include <cstdint>

namespace Brel {

class PackageSet;

class DecoderBase {
 public:
  virtual ~DecoderBase() = default;

  // Opens and parses the file through `set` (null: a plain file) and reads its loop points; position 0.
  virtual bool Open(const char* name, const PackageSet* set) = 0;
  virtual std::uint32_t GetSampleRate() = 0;
  virtual std::uint32_t GetChannels() = 0;
  // Writes up to `bytes` bytes of PCM at `destination`, looping as the sound says; returns the bytes
  // delivered.
  virtual std::uint32_t Read(void* destination, std::uint32_t bytes) = 0;
  virtual void Seek(double seconds) = 0;
  virtual double Tell() = 0;
  // The whole sound as 16-bit PCM bytes.
  virtual std::uint32_t GetLength() = 0;
};

}  // namespace Brel
