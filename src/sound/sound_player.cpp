#include "sound/sound_player.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/memory/pool_allocator.h"
#include "sound/decoder_base.h"
#include "sound/ogg.h"
#include "sound/wave.h"

namespace Brel {

namespace {

namespace audio = vemra::platform::audio;

// The buffer locked whole, then `fill` writes into its one region; false when the lock fails.
template <typename Fill>
bool FillWhole(DSoundBuffer8& holder, Fill fill) {
  void* region = nullptr;
  void* second = nullptr;
  std::uint32_t bytes = 0, secondBytes = 0;
  if (audio::Failed(
          holder.Buffer().Lock(0, 0, &region, &bytes, &second, &secondBytes, audio::kLockEntireBuffer)))
    return false;
  fill(static_cast<std::uint8_t*>(region), bytes);
  holder.Buffer().Unlock(region, bytes, second, secondBytes);
  return true;
}

std::shared_ptr<DSoundBuffer8> NewOneShot(const WaveFormatEx& format, std::uint32_t bytes) {
  std::shared_ptr<SoundBuffer> buffer;
  if (audio::Failed(CreateSoundBuffer(&buffer, &format, bytes))) return nullptr;
  return MakeSoundBufferHolder(std::move(buffer), bytes, 0);
}

std::shared_ptr<DSoundBuffer8> LoadWave(Wave& wave) {
  const std::uint32_t size = wave.GetLength();
  std::shared_ptr<DSoundBuffer8> holder = NewOneShot(wave.GetFormat(), size);
  if (!holder) return nullptr;
  const bool filled = FillWhole(*holder, [&](std::uint8_t* region, std::uint32_t bytes) {
    const std::uint32_t copied = std::min(bytes, size);
    std::memcpy(region, wave.GetData(), copied);
    std::memset(region + copied, 0, bytes - copied);
  });
  return filled ? holder : nullptr;
}

std::shared_ptr<DSoundBuffer8> LoadOgg(Ogg& ogg) {
  std::shared_ptr<DSoundBuffer8> holder = NewOneShot(DecodedFormat(ogg), ogg.GetLength());
  if (!holder) return nullptr;
  const bool filled = FillWhole(*holder, [&](std::uint8_t* region, std::uint32_t bytes) {
    ogg.Seek(0.0);
    const std::uint32_t got = std::min(ogg.Read(region, bytes), bytes);
    std::memset(region + got, 0, bytes - got);
  });
  return filled ? holder : nullptr;
}

}  // namespace

WaveFormatEx DecodedFormat(DecoderBase& decoder) {
  const std::uint32_t channels = decoder.GetChannels();
  const std::uint32_t rate = decoder.GetSampleRate();
  return {audio::kFormatPcm,
          static_cast<std::uint16_t>(channels),
          rate,
          channels * 2 * rate,
          static_cast<std::uint16_t>(channels * 2),
          16,
          0};
}

bool DSoundBuffer8::RefillDue(std::uint32_t size, std::uint32_t writeCursor,
                              std::uint32_t deviceWriteCursor) {
  const std::uint32_t chunk = size / 8;
  const std::uint32_t edge = (deviceWriteCursor + chunk) % size;
  return edge + chunk < size ? writeCursor <= edge : writeCursor > chunk;
}

bool DSoundBuffer8::Refill(DecoderBase& decoder) {
  std::uint32_t play = 0, device = 0;
  if (audio::Failed(buffer_->GetCurrentPosition(&play, &device))) return false;
  if (!RefillDue(size_, writeCursor_, device)) return false;
  const std::uint32_t chunk = size_ / 8;
  void* regions[2] = {nullptr, nullptr};
  std::uint32_t lengths[2] = {0, 0};
  if (audio::Failed(
          buffer_->Lock(writeCursor_, chunk, &regions[0], &lengths[0], &regions[1], &lengths[1], 0)))
    return false;
  for (int i = 0; i < 2; ++i) {
    if (!regions[i]) continue;
    auto* bytes = static_cast<std::uint8_t*>(regions[i]);
    const std::uint32_t got = std::min(decoder.Read(bytes, lengths[i]), lengths[i]);
    std::memset(bytes + got, 0, lengths[i] - got);
  }
  buffer_->Unlock(regions[0], lengths[0], regions[1], lengths[1]);
  writeCursor_ = (writeCursor_ + chunk) % size_;
  bytesWritten_ += chunk;
  return true;
}

std::shared_ptr<DSoundBuffer8> MakeSoundBufferHolder(std::shared_ptr<SoundBuffer> buffer, std::uint32_t size,
                                                     std::uint32_t playFlags) {
  return std::allocate_shared<DSoundBuffer8>(TPoolAllocator<DSoundBuffer8>(), std::move(buffer), size,
                                             playFlags);
}

std::shared_ptr<DSoundBuffer8> LoadSoundBuffer(const PackageSet* set, const char* name) {
  {
    Wave wave;
    if (wave.Open(name, set)) return LoadWave(wave);
  }
  Ogg ogg;
  if (!ogg.Open(name, set)) return nullptr;
  return LoadOgg(ogg);
}

bool SoundPlayer::Open(const char* name, const PackageSet* set) {
  std::shared_ptr<DSoundBuffer8> loaded = LoadSoundBuffer(set, name);
  if (!loaded) return false;
  std::shared_ptr<DSoundBuffer8> previous;
  {
    std::lock_guard lock(bufferMutex_);
    previous = std::exchange(buffer_, std::move(loaded));
  }
  previous.reset();  // silences the old sound, outside the lock
  ApplyVolume();
  return true;
}

std::shared_ptr<DSoundBuffer8> SoundPlayer::GetBuffer() const {
  std::lock_guard lock(bufferMutex_);
  return buffer_;
}

void SoundPlayer::Stop() {
  if (const auto buffer = GetBuffer()) buffer->Buffer().Stop();
}

void SoundPlayer::SetPos(std::uint32_t seconds) {
  const auto buffer = GetBuffer();
  if (!buffer) return;
  WaveFormatEx format;
  if (audio::Failed(buffer->Buffer().GetFormat(&format))) return;
  const auto offset = static_cast<std::int32_t>(static_cast<std::uint64_t>(format.avgBytesPerSec) * seconds);
  buffer->Buffer().SetCurrentPosition(static_cast<std::uint32_t>(offset));
}

float SoundPlayer::GetVolume() {
  return volume_.load(std::memory_order_relaxed) * parentVolume_.load(std::memory_order_relaxed);
}

void SoundPlayer::SetVolume(float v) {
  volume_.store(ClampVolume(v), std::memory_order_relaxed);
  ApplyVolume();
}

void SoundPlayer::SetParentVolume(float v) {
  parentVolume_.store(ClampVolume(v), std::memory_order_relaxed);
  ApplyVolume();
}

void SoundPlayer::ApplyVolume() {
  const std::int32_t level = DeviceVolume(GetVolume());
  // Under the lock rather than through a copy of the holder: a group's change reaches many players.
  std::lock_guard lock(bufferMutex_);
  if (buffer_) buffer_->Buffer().SetVolume(level);
}

}  // namespace Brel
