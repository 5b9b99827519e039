#pragma once
// Brel::StreamingSoundPlayer: long sounds (music) through a 128 KiB looping ring buffer that a job on
// the sound thread refills from a decoder, one 16 KiB chunk per tick at most (DSoundBuffer8::Refill).
// The decoder applies the sound's loop points, so the ring knows nothing of loops.
//
// What the sound thread shares with the game thread lives in one Core, held by the player and by each
// job it connects to SoundSignal: a job never outlives what it touches, even when the player goes
// while a tick runs. The stream lock guards the Core's buffer and decoder: refills, seeks, and Open's
// replacement of both.
#include <cstdint>
#include <memory>

#include "host/threads/engine_signals.h"
#include "sound/sound_player.h"
#include "sound/volume.h"

namespace Brel {

inline constexpr std::uint32_t kStreamRingBytes = 0x20000;
inline constexpr std::uint32_t kStreamChunkBytes = kStreamRingBytes / 8;

class StreamingSoundPlayer : public IVolume {
 public:
  StreamingSoundPlayer();
  virtual ~StreamingSoundPlayer();
  StreamingSoundPlayer(const StreamingSoundPlayer&) = delete;
  StreamingSoundPlayer& operator=(const StreamingSoundPlayer&) = delete;

  // Ogg Vorbis first, then a 16-bit PCM Wave (null set: plain files). On success the new sound is
  // stopped with its first chunk written. False when no decoder takes the file (the old sound stays)
  // or the device refuses the ring (the old sound is gone).
  bool Open(const char* name, const PackageSet* set);
  // Plays looping, from where it stopped.
  void Play();
  // Pauses.
  void Stop();
  // Seeks the decoder and writes one chunk; what is already in the ring plays first.
  void SetPos(std::uint32_t milliseconds);
  // The decode position in seconds (ahead of what is heard, and jumping back at a loop); 0 when
  // nothing is open.
  float GetPos() const;

  float GetVolume() override;
  void SetVolume(float v) override;
  void SetParentVolume(float v) override;

  // Moves the own volume to `target` on the sound thread; cancels a running fade or fade-out. 0 ms
  // sets it at once; without a sound only the cancelling happens.
  void Fade(float target, std::uint32_t milliseconds, float curve);
  // Fades to 0, then stops. 0 ms sets the volume to 0 at once and does not stop.
  void FadeOutAndStop(std::uint32_t milliseconds, float curve);

  // The ring, or null.
  std::shared_ptr<DSoundBuffer8> GetBuffer() const;

  struct Core;

 private:
  void StartFade(float target, std::uint32_t milliseconds, float curve, bool stopAtEnd);

  std::shared_ptr<Core> core_;
  SignalConnection refill_;
  SignalConnection fade_;
};

}  // namespace Brel
