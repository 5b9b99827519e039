#pragma once
// The native objects behind the script classes SoundPlayer, StreamingSoundPlayer and VolumeController.
// Scripts own them through shared ownership (a volume group holds its children weakly), and the
// streaming player's background jobs keep it alive on the game thread after the script lets go.
#include <cstdint>
#include <memory>

#include "sound/sound_player.h"
#include "sound/streaming_sound_player.h"
#include "sound/volume.h"

namespace Torvan {

class SoundPlayer : public Brel::SoundPlayer, public std::enable_shared_from_this<SoundPlayer> {
 public:
  virtual ~SoundPlayer() = default;

  // Through the current package set.
  bool OpenPackaged(const char* name);
  // A plain file inside the game folder (a std::runtime_error for anything else); its loop file is
  // still looked up through the package set.
  bool OpenPlain(const char* name);
  // `restart` rewinds first. Then plays once, unless a play was accepted within the last two sound
  // ticks; the guard holds only while ticks are counted (the sound thread runs, or a test ticks).
  void Play(bool restart);

 private:
  std::uint32_t lastPlayTick_ = 0;
};

class StreamingSoundPlayer : public Brel::StreamingSoundPlayer,
                             public std::enable_shared_from_this<StreamingSoundPlayer> {
 public:
  // Both through the current package set; the flag means nothing.
  bool OpenPackaged(const char* name, bool flag);
  // Fades out and stops, keeping the player alive until its sound has stopped: a job on the frame
  // update signal checks at every update and lets go once the ring no longer plays.
  void FadeBackground(std::uint32_t milliseconds, float curve);
  // Keeps the player alive until the next frame update.
  void StopBackground();
};

class VolumeController : public Brel::VolumeController {};

}  // namespace Torvan
