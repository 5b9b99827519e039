#pragma once
// Brel::Ogg: Ogg Vorbis sounds, kept compressed in memory (the whole file, a block of the "system"
// arena, behind a pooled memory source) and decoded on demand in steps of at most 4096 bytes.
//
// Loops are exact: a step never decodes past the loop end, and at the loop end the decoder goes on at
// the loop start sample. A stream that ends before its loop end starts again at time 0. A damaged
// stream ends in zeros: a read never spins on a stream that makes no progress.
#include <cstdint>
#include <memory>

#include "sound/decoder_base.h"

namespace Brel {

class Ogg : public DecoderBase {
 public:
  Ogg();
  ~Ogg() override;
  Ogg(const Ogg&) = delete;
  Ogg& operator=(const Ogg&) = delete;

  bool Open(const char* name, const PackageSet* set) override;
  std::uint32_t GetSampleRate() override;
  std::uint32_t GetChannels() override;
  // 16-bit little-endian signed PCM. With a loop: always `bytes`. Without one: the bytes decoded, the
  // rest of `destination` up to `bytes` filled with zeros.
  std::uint32_t Read(void* destination, std::uint32_t bytes) override;
  void Seek(double seconds) override;
  double Tell() override;
  std::uint32_t GetLength() override;

  // Releases the stream and its memory.
  virtual void Close();
  // Reads the whole file into memory and opens the stream over it, without loop points.
  virtual bool OpenMemory(const char* name, const PackageSet* set);

  // Loop points in sample frames; end 0 means no loop.
  std::int64_t GetLoopStart() const { return loopStart_; }
  std::int64_t GetLoopEnd() const { return loopEnd_; }

 private:
  struct Stream;  // the decoder's state; vorbisfile stays out of this header
  std::unique_ptr<Stream> stream_;
  std::int64_t loopStart_ = 0;
  std::int64_t loopEnd_ = 0;
};

}  // namespace Brel
