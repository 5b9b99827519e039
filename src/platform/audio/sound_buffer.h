#pragma once
// One secondary buffer of the sound device (the IDirectSoundBuffer8 stand-in): a block of PCM bytes the
// mixer plays once or in a loop, with play and write cursors, a volume and a status.
//
// Lock hands out staging memory, not the playing bytes: the caller writes at leisure and Unlock copies
// what was written into the buffer under the mixer's lock, so the output never mixes a half-written
// region. One lock may be outstanding at a time. Every method is safe from any thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/sound_types.h"

namespace vemra::platform::audio {

class SoundBuffer {
 public:
  // Made by SoundDevice, which has checked the format and the size.
  SoundBuffer(std::shared_ptr<Mixer> mixer, const WaveFormatEx& format, std::uint32_t bytes, bool primary);
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  // Locks `bytes` from `offset` (or from the write cursor, or the whole buffer, by `flags`). A range
  // that runs past the end continues at the start in the second region; otherwise that region is null
  // with 0 bytes. The regions hold the buffer's current bytes.
  Result Lock(std::uint32_t offset, std::uint32_t bytes, void** region1, std::uint32_t* bytes1,
              void** region2, std::uint32_t* bytes2, std::uint32_t flags);
  // Copies the first `bytes1` and `bytes2` bytes of the regions handed out by Lock into the buffer.
  Result Unlock(void* region1, std::uint32_t bytes1, void* region2, std::uint32_t bytes2);

  // Plays from the play cursor; flags 0 or kPlayLooping. A one-shot play stops at the end with its
  // cursor back at 0.
  Result Play(std::uint32_t flags);
  // Pauses: the cursor stays where it is.
  Result Stop();
  // Moves the play cursor (rounded down to a whole frame); at or past the end is refused.
  Result SetCurrentPosition(std::uint32_t offset);
  // The write cursor runs 10 ms ahead of the play cursor while playing and equals it when stopped.
  Result GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) const;
  Result GetFormat(WaveFormatEx* format) const;
  // Hundredths of a decibel, kVolumeMin..kVolumeMax.
  Result SetVolume(std::int32_t volume);
  Result GetVolume(std::int32_t* volume) const;
  // kStatusPlaying, with kStatusLooping when playing in a loop.
  Result GetStatus(std::uint32_t* status) const;

  std::uint32_t GetSize() const { return size_; }

 private:
  std::uint32_t PlayCursor() const;
  std::uint32_t WriteCursor() const;

  std::shared_ptr<Mixer> mixer_;
  const std::uint32_t size_;
  const std::uint32_t writeLead_;  // bytes of 10 ms, whole frames
  // Everything below is guarded by the mixer's mutex.
  Voice voice_;
  std::int32_t volume_ = 0;
  std::vector<std::uint8_t> staging_;  // the locked bytes: region 1, then region 2
  bool locked_ = false;
  std::uint32_t lockOffset_ = 0;
  std::uint32_t lockBytes1_ = 0;
  std::uint32_t lockBytes2_ = 0;
};

}  // namespace vemra::platform::audio
