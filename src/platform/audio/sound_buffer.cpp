#include "platform/audio/sound_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vemra::platform::audio {

float GainOfVolume(std::int32_t volume) {
  // A volume group's change sets the volume of every player in it: the gains are worked out once.
  static const std::vector<float> gains = [] {
    std::vector<float> table(kVolumeMax - kVolumeMin + 1);
    for (std::int32_t v = kVolumeMin + 1; v <= kVolumeMax; ++v)
      table[v - kVolumeMin] = static_cast<float>(std::pow(10.0, v / 2000.0));
    return table;
  }();
  if (volume <= kVolumeMin) return 0.0f;
  return gains[std::min(volume, kVolumeMax) - kVolumeMin];
}

bool IsPlayableFormat(const WaveFormatEx& format) {
  if (format.formatTag != kFormatPcm) return false;
  if (format.channels < 1 || format.channels > 2) return false;
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return false;
  if (format.samplesPerSec < kMinSampleRate || format.samplesPerSec > kMaxSampleRate) return false;
  return format.blockAlign == format.channels * format.bitsPerSample / 8;
}

SoundBuffer::SoundBuffer(std::shared_ptr<Mixer> mixer, const WaveFormatEx& format, std::uint32_t bytes,
                         bool primary)
    : mixer_(std::move(mixer)),
      size_(bytes),
      writeLead_(std::max<std::uint32_t>(1, format.samplesPerSec / 100) * format.blockAlign) {
  voice_.format = format;
  voice_.primary = primary;
  voice_.data.assign(primary ? 0 : bytes, 0);
  voice_.frames = bytes / format.blockAlign;
  voice_.step = (std::uint64_t{format.samplesPerSec} << 32) / mixer_->OutputRate();
}

SoundBuffer::~SoundBuffer() {
  std::lock_guard lock(mixer_->Mutex());
  mixer_->StopVoice(&voice_);
}

Result SoundBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, void** region1, std::uint32_t* bytes1,
                         void** region2, std::uint32_t* bytes2, std::uint32_t flags) {
  if (!region1 || !bytes1 || (flags & ~(kLockFromWriteCursor | kLockEntireBuffer)) != 0) return kInvalidParam;
  std::lock_guard lock(mixer_->Mutex());
  if (voice_.primary || locked_) return kInvalidCall;
  if (flags & kLockEntireBuffer) {
    offset = 0;
    bytes = size_;
  } else if (flags & kLockFromWriteCursor) {
    offset = WriteCursor();
  }
  if (offset >= size_ || bytes == 0 || bytes > size_) return kInvalidParam;
  const std::uint32_t first = std::min(bytes, size_ - offset);
  const std::uint32_t second = bytes - first;
  if (second > 0 && (!region2 || !bytes2)) return kInvalidParam;
  try {
    staging_.resize(bytes);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  std::memcpy(staging_.data(), voice_.data.data() + offset, first);
  std::memcpy(staging_.data() + first, voice_.data.data(), second);
  locked_ = true;
  lockOffset_ = offset;
  lockBytes1_ = first;
  lockBytes2_ = second;
  *region1 = staging_.data();
  *bytes1 = first;
  if (region2) *region2 = second > 0 ? staging_.data() + first : nullptr;
  if (bytes2) *bytes2 = second;
  return kOk;
}

Result SoundBuffer::Unlock(void* region1, std::uint32_t bytes1, void* region2, std::uint32_t bytes2) {
  std::lock_guard lock(mixer_->Mutex());
  if (!locked_) return kInvalidCall;
  const bool secondMatches = region2 == nullptr ? bytes2 == 0 : region2 == staging_.data() + lockBytes1_;
  if (region1 != staging_.data() || bytes1 > lockBytes1_ || !secondMatches || bytes2 > lockBytes2_)
    return kInvalidParam;
  std::memcpy(voice_.data.data() + lockOffset_, staging_.data(), bytes1);
  std::memcpy(voice_.data.data(), staging_.data() + lockBytes1_, bytes2);
  locked_ = false;
  return kOk;
}

Result SoundBuffer::Play(std::uint32_t flags) {
  if ((flags & ~kPlayLooping) != 0) return kInvalidParam;
  std::lock_guard lock(mixer_->Mutex());
  voice_.playing = true;
  voice_.looping = (flags & kPlayLooping) != 0;
  if (!voice_.primary) mixer_->StartVoice(&voice_);
  return kOk;
}

Result SoundBuffer::Stop() {
  std::lock_guard lock(mixer_->Mutex());
  voice_.playing = false;
  voice_.looping = false;
  mixer_->StopVoice(&voice_);
  return kOk;
}

Result SoundBuffer::SetCurrentPosition(std::uint32_t offset) {
  if (offset >= size_) return kInvalidParam;
  std::lock_guard lock(mixer_->Mutex());
  // A partial frame at the end is never played: an offset inside it means the last whole frame.
  voice_.position = std::uint64_t{std::min(offset / voice_.format.blockAlign, voice_.frames - 1)} << 32;
  return kOk;
}

std::uint32_t SoundBuffer::PlayCursor() const {
  return static_cast<std::uint32_t>(voice_.position >> 32) * voice_.format.blockAlign;
}

std::uint32_t SoundBuffer::WriteCursor() const {
  const std::uint32_t play = PlayCursor();
  if (!voice_.playing) return play;
  return static_cast<std::uint32_t>((std::uint64_t{play} + writeLead_) % size_);
}

Result SoundBuffer::GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) const {
  std::lock_guard lock(mixer_->Mutex());
  if (play) *play = PlayCursor();
  if (write) *write = WriteCursor();
  return kOk;
}

Result SoundBuffer::GetFormat(WaveFormatEx* format) const {
  if (!format) return kInvalidParam;
  *format = voice_.format;
  return kOk;
}

Result SoundBuffer::SetVolume(std::int32_t volume) {
  if (volume < kVolumeMin || volume > kVolumeMax) return kInvalidParam;
  const float gain = GainOfVolume(volume);
  std::lock_guard lock(mixer_->Mutex());
  volume_ = volume;
  voice_.gain = gain;
  return kOk;
}

Result SoundBuffer::GetVolume(std::int32_t* volume) const {
  if (!volume) return kInvalidParam;
  std::lock_guard lock(mixer_->Mutex());
  *volume = volume_;
  return kOk;
}

Result SoundBuffer::GetStatus(std::uint32_t* status) const {
  if (!status) return kInvalidParam;
  std::lock_guard lock(mixer_->Mutex());
  *status = (voice_.playing ? kStatusPlaying : 0) | (voice_.playing && voice_.looping ? kStatusLooping : 0);
  return kOk;
}

}  // namespace vemra::platform::audio
