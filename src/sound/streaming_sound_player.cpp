#include "sound/streaming_sound_player.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "host/memory/pool_allocator.h"
#include "sound/ogg.h"
#include "sound/sound_clock.h"
#include "sound/wave.h"

namespace Brel {

namespace audio = vemra::platform::audio;

struct StreamingSoundPlayer::Core {
  mutable std::mutex streamMutex;
  std::shared_ptr<DSoundBuffer8> buffer;  // guarded by streamMutex
  std::shared_ptr<DecoderBase> decoder;   // guarded by streamMutex
  std::atomic<float> volume{1.0f};
  std::atomic<float> parentVolume{1.0f};
  // The decoder's position after its last refill or seek, so the game thread reads it without waiting
  // for a refill in progress.
  std::atomic<double> position{0.0};

  std::shared_ptr<DSoundBuffer8> Buffer() const {
    std::lock_guard lock(streamMutex);
    return buffer;
  }
  // Callers hold streamMutex.
  void RefillLocked() {
    if (!buffer || !decoder) return;
    if (buffer->Refill(*decoder)) position.store(decoder->Tell(), std::memory_order_relaxed);
  }
  void ApplyVolume() const {
    const float level = volume.load(std::memory_order_relaxed) * parentVolume.load(std::memory_order_relaxed);
    if (const auto ring = Buffer()) ring->Buffer().SetVolume(DeviceVolume(level));
  }
};

namespace {

using Core = StreamingSoundPlayer::Core;

// The stream's decoder: Ogg Vorbis, else a Wave whose bytes the 16-bit ring can carry as they are.
std::shared_ptr<DecoderBase> OpenDecoder(const char* name, const PackageSet* set) {
  auto ogg = std::make_shared<Ogg>();
  if (ogg->Open(name, set)) return ogg;
  auto wave = std::make_shared<Wave>();
  if (!wave->Open(name, set)) return nullptr;
  const WaveFormatEx& format = wave->GetFormat();
  if (format.formatTag != audio::kFormatPcm || format.bitsPerSample != 16) return nullptr;
  return wave;
}

std::shared_ptr<DSoundBuffer8> NewRing(DecoderBase& decoder) {
  const WaveFormatEx format = DecodedFormat(decoder);
  std::shared_ptr<SoundBuffer> buffer;
  if (audio::Failed(CreateSoundBuffer(&buffer, &format, kStreamRingBytes))) return nullptr;
  return MakeSoundBufferHolder(std::move(buffer), kStreamRingBytes, audio::kPlayLooping);
}

}  // namespace

StreamingSoundPlayer::StreamingSoundPlayer() : core_(std::allocate_shared<Core>(TPoolAllocator<Core>())) {}

StreamingSoundPlayer::~StreamingSoundPlayer() {
  fade_.disconnect();
  refill_.disconnect();
}

bool StreamingSoundPlayer::Open(const char* name, const PackageSet* set) {
  std::shared_ptr<DecoderBase> decoder = OpenDecoder(name, set);
  if (!decoder) return false;
  std::shared_ptr<DSoundBuffer8> ring = NewRing(*decoder);
  std::shared_ptr<DSoundBuffer8> previous;
  std::shared_ptr<DecoderBase> previousDecoder;
  {
    std::lock_guard lock(core_->streamMutex);
    previous = std::exchange(core_->buffer, ring);
    if (ring) {
      previousDecoder = std::exchange(core_->decoder, std::move(decoder));
      core_->position.store(0.0, std::memory_order_relaxed);
      core_->RefillLocked();
    }
  }
  if (!ring) return false;
  core_->ApplyVolume();
  if (!refill_.connected()) {
    refill_ = ConnectSelfEnding(SoundSignal, [core = core_](const SignalConnection& self) {
      std::lock_guard lock(core->streamMutex);
      if (!core->buffer) {
        self.disconnect();
        return;
      }
      core->RefillLocked();
    });
  }
  return true;
}

std::shared_ptr<DSoundBuffer8> StreamingSoundPlayer::GetBuffer() const { return core_->Buffer(); }

void StreamingSoundPlayer::Play() {
  if (const auto ring = GetBuffer()) ring->Buffer().Play(ring->PlayFlags());
}

void StreamingSoundPlayer::Stop() {
  if (const auto ring = GetBuffer()) ring->Buffer().Stop();
}

void StreamingSoundPlayer::SetPos(std::uint32_t milliseconds) {
  std::lock_guard lock(core_->streamMutex);
  if (!core_->buffer || !core_->decoder) return;
  core_->decoder->Seek(milliseconds * 0.001);
  core_->position.store(core_->decoder->Tell(), std::memory_order_relaxed);
  core_->RefillLocked();
}

float StreamingSoundPlayer::GetPos() const {
  if (!GetBuffer()) return 0.0f;
  return std::max(0.0f, static_cast<float>(core_->position.load(std::memory_order_relaxed)));
}

float StreamingSoundPlayer::GetVolume() {
  return core_->volume.load(std::memory_order_relaxed) * core_->parentVolume.load(std::memory_order_relaxed);
}

void StreamingSoundPlayer::SetVolume(float v) {
  core_->volume.store(ClampVolume(v), std::memory_order_relaxed);
  core_->ApplyVolume();
}

void StreamingSoundPlayer::SetParentVolume(float v) {
  core_->parentVolume.store(ClampVolume(v), std::memory_order_relaxed);
  core_->ApplyVolume();
}

void StreamingSoundPlayer::Fade(float target, std::uint32_t milliseconds, float curve) {
  StartFade(target, milliseconds, curve, false);
}

void StreamingSoundPlayer::FadeOutAndStop(std::uint32_t milliseconds, float curve) {
  StartFade(0.0f, milliseconds, curve, true);
}

void StreamingSoundPlayer::StartFade(float target, std::uint32_t milliseconds, float curve, bool stopAtEnd) {
  fade_.disconnect();
  if (milliseconds == 0) {
    SetVolume(target);
    return;
  }
  if (!GetBuffer()) return;
  const VolumeFade fade = VolumeFade::Begin(core_->volume.load(std::memory_order_relaxed),
                                            ClampVolume(target), milliseconds, curve);
  fade_ = ConnectSelfEnding(SoundSignal, [core = core_, fade, stopAtEnd](const SignalConnection& self) {
    const std::int64_t now = SoundClockNow();
    if (fade.Ended(now)) {
      core->volume.store(fade.target, std::memory_order_relaxed);
      if (stopAtEnd) {
        if (const auto ring = core->Buffer()) ring->Buffer().Stop();
      }
      self.disconnect();
    } else {
      core->volume.store(fade.At(now), std::memory_order_relaxed);
    }
    core->ApplyVolume();
  });
}

}  // namespace Brel
