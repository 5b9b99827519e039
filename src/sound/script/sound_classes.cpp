#include "sound/script/sound_classes.h"

#include "host/package/package_set.h"
#include "host/script/game_folder_guard.h"
#include "host/threads/engine_signals.h"
#include "platform/audio/sound_types.h"
#include "sound/sound_system.h"

namespace Torvan {

namespace audio = vemra::platform::audio;

bool SoundPlayer::OpenPackaged(const char* name) { return Open(name, Brel::PackageSet::GetCurrent()); }

bool SoundPlayer::OpenPlain(const char* name) {
  RequireGameFolderPath("SoundPlayer.RawOpen", name);
  return Open(name, nullptr);
}

void SoundPlayer::Play(bool restart) {
  const auto buffer = GetBuffer();
  if (restart && buffer) buffer->Buffer().SetCurrentPosition(0);
  const std::uint32_t ticks = Brel::SoundTickCount();
  if (Brel::SoundThreadRunning() || ticks > 0) {
    if (lastPlayTick_ + 2 >= ticks) return;
    lastPlayTick_ = ticks;
  }
  if (buffer) buffer->Buffer().Play(buffer->PlayFlags());
}

bool StreamingSoundPlayer::OpenPackaged(const char* name, bool) {
  return Open(name, Brel::PackageSet::GetCurrent());
}

void StreamingSoundPlayer::FadeBackground(std::uint32_t milliseconds, float curve) {
  std::shared_ptr<StreamingSoundPlayer> self = shared_from_this();
  FadeOutAndStop(milliseconds, curve);
  Brel::ConnectSelfEnding(
      UpdateSignal, [player = std::move(self)](const Brel::SignalConnection& job) mutable {
        const auto ring = player->GetBuffer();
        std::uint32_t status = 0;
        if (ring && !audio::Failed(ring->Buffer().GetStatus(&status)) && (status & audio::kStatusPlaying))
          return;
        job.disconnect();
        player.reset();  // the last reference may go here, on the game thread
      });
}

void StreamingSoundPlayer::StopBackground() {
  Brel::ConnectSelfEnding(UpdateSignal,
                          [player = shared_from_this()](const Brel::SignalConnection& job) mutable {
                            job.disconnect();
                            player.reset();
                          });
}

}  // namespace Torvan
