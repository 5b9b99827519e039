#pragma once
// Brel::DSoundBuffer8, the holder of one device buffer (a whole one-shot sound, or a streaming ring),
// and Brel::SoundPlayer, which plays one short sound decoded whole into one buffer.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sound/sound_system.h"
#include "sound/volume.h"

namespace Brel {

class DecoderBase;
class PackageSet;

class DSoundBuffer8 {
 public:
  DSoundBuffer8(std::shared_ptr<SoundBuffer> buffer, std::uint32_t size, std::uint32_t playFlags)
      : buffer_(std::move(buffer)), size_(size), playFlags_(playFlags) {}

  SoundBuffer& Buffer() const { return *buffer_; }
  std::uint32_t Size() const { return size_; }
  std::uint32_t PlayFlags() const { return playFlags_; }
  std::uint32_t WriteCursor() const { return writeCursor_; }
  std::uint64_t BytesWritten() const { return bytesWritten_; }

  // The ring's refill rule: with the buffer cut into eight chunks of C bytes, write one chunk at our
  // write cursor W when it is due against the device's write cursor D. E = (D + C) mod S; while E is
  // more than a chunk from the end a chunk is due for W <= E, otherwise for W > C. So W stays one to
  // two chunks ahead of the device.
  static bool RefillDue(std::uint32_t size, std::uint32_t writeCursor, std::uint32_t deviceWriteCursor);
  // Writes one chunk from `decoder` (zeros past what it delivers) when due. Callers hold the stream
  // lock. False when nothing was written.
  bool Refill(DecoderBase& decoder);

 private:
  std::shared_ptr<SoundBuffer> buffer_;
  std::uint32_t size_;
  std::uint32_t writeCursor_ = 0;
  std::uint32_t playFlags_;
  std::uint64_t bytesWritten_ = 0;
};

// 16-bit PCM in the decoder's channels and rate: the format of what a decoder's Read delivers.
WaveFormatEx DecodedFormat(DecoderBase& decoder);

// A holder from the type's pool.
std::shared_ptr<DSoundBuffer8> MakeSoundBufferHolder(std::shared_ptr<SoundBuffer> buffer, std::uint32_t size,
                                                     std::uint32_t playFlags);

// The whole sound `name` in one new buffer: a Wave in its own format, else an Ogg decoded (loop
// included) into 16-bit PCM of the stream's length, with zeros after the last decoded byte. Null set:
// a plain file. Null on any failure.
std::shared_ptr<DSoundBuffer8> LoadSoundBuffer(const PackageSet* set, const char* name);

class SoundPlayer : public IVolume {
 public:
  SoundPlayer() = default;
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Replaces the sound on success; false keeps the current one.
  bool Open(const char* name, const PackageSet* set);
  // Pauses; the position stays.
  void Stop();
  // Whole seconds from the start; a position past the end changes nothing.
  void SetPos(std::uint32_t seconds);

  float GetVolume() override;
  void SetVolume(float v) override;
  void SetParentVolume(float v) override;

  // The loaded sound, or null. A volume group's fade calls SetParentVolume on the sound thread while
  // the game thread may open a new sound, so the holder is swapped and read under a small lock.
  std::shared_ptr<DSoundBuffer8> GetBuffer() const;

 private:
  void ApplyVolume();

  mutable std::mutex bufferMutex_;
  std::shared_ptr<DSoundBuffer8> buffer_;
  std::atomic<float> volume_{1.0f};
  std::atomic<float> parentVolume_{1.0f};
};

}  // namespace Brel
