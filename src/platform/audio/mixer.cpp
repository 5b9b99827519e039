#include "platform/audio/mixer.h"

#include <algorithm>
#include <cstring>

namespace vemra::platform::audio {

namespace {

constexpr std::uint64_t kOne = std::uint64_t{1} << 32;
constexpr float kFractionScale = 1.0f / 4294967296.0f;

template <int Bits, int Channels>
inline void ReadFrame(const std::uint8_t* data, std::size_t frame, float& left, float& right) {
  if constexpr (Bits == 16) {
    std::int16_t samples[Channels];
    std::memcpy(samples, data + frame * 2 * Channels, sizeof samples);
    left = samples[0];
    right = samples[Channels - 1];
  } else {
    const std::uint8_t* bytes = data + frame * Channels;
    left = static_cast<float>((bytes[0] - 128) * 256);
    right = static_cast<float>((bytes[Channels - 1] - 128) * 256);
  }
}

// Frames [first, first + count) of a voice at the output rate, added at `sum`.
template <int Bits, int Channels>
inline void AddRun(const std::uint8_t* __restrict data, std::uint32_t first, std::uint32_t count, float gain,
                   float* __restrict sum) {
  if constexpr (Bits == 16 && Channels == 2) {
    // Interleaved stereo lines up with the sum sample for sample.
    const std::uint8_t* bytes = data + std::size_t{first} * 4;
    for (std::uint32_t i = 0; i < 2 * count; ++i) {
      std::int16_t sample;
      std::memcpy(&sample, bytes + 2 * i, 2);
      sum[i] += gain * static_cast<float>(sample);
    }
  } else {
    for (std::uint32_t i = 0; i < count; ++i) {
      float left, right;
      ReadFrame<Bits, Channels>(data, first + i, left, right);
      sum[2 * i] += gain * left;
      sum[2 * i + 1] += gain * right;
    }
  }
}

// Adds `frames` output frames of `voice` to `sum`; false when a one-shot voice reached its end (its
// position is then back at 0).
template <int Bits, int Channels>
bool MixVoice(Voice& voice, float* sum, std::uint32_t frames) {
  const std::uint8_t* data = voice.data.data();
  const float gain = voice.gain;
  if (voice.step == kOne && (voice.position & (kOne - 1)) == 0) {
    std::uint32_t index = static_cast<std::uint32_t>(voice.position >> 32);
    std::uint32_t done = 0;
    while (done < frames) {
      const std::uint32_t run = std::min(frames - done, voice.frames - index);
      AddRun<Bits, Channels>(data, index, run, gain, sum + 2 * std::size_t{done});
      done += run;
      index += run;
      if (index == voice.frames) {
        if (!voice.looping) {
          voice.position = 0;
          return false;
        }
        index = 0;
      }
    }
    voice.position = std::uint64_t{index} << 32;
    return true;
  }
  const std::uint64_t end = std::uint64_t{voice.frames} << 32;
  std::uint64_t position = voice.position;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const std::uint32_t index = static_cast<std::uint32_t>(position >> 32);
    const std::uint32_t next = index + 1 < voice.frames ? index + 1 : (voice.looping ? 0 : index);
    const float fraction = static_cast<float>(position & (kOne - 1)) * kFractionScale;
    float left0, right0, left1, right1;
    ReadFrame<Bits, Channels>(data, index, left0, right0);
    ReadFrame<Bits, Channels>(data, next, left1, right1);
    sum[2 * i] += gain * (left0 + (left1 - left0) * fraction);
    sum[2 * i + 1] += gain * (right0 + (right1 - right0) * fraction);
    position += voice.step;
    if (position >= end) {
      if (!voice.looping) {
        voice.position = 0;
        return false;
      }
      position %= end;
    }
  }
  voice.position = position;
  return true;
}

bool MixAnyVoice(Voice& voice, float* sum, std::uint32_t frames) {
  const bool wide = voice.format.bitsPerSample == 16;
  if (voice.format.channels == 2)
    return wide ? MixVoice<16, 2>(voice, sum, frames) : MixVoice<8, 2>(voice, sum, frames);
  return wide ? MixVoice<16, 1>(voice, sum, frames) : MixVoice<8, 1>(voice, sum, frames);
}

}  // namespace

Mixer::Mixer(std::uint32_t outputRate) : outputRate_(outputRate), sum_(2 * kChunkFrames) {
  playing_.reserve(64);
}

void Mixer::StartVoice(Voice* voice) {
  if (std::find(playing_.begin(), playing_.end(), voice) == playing_.end()) playing_.push_back(voice);
}

void Mixer::StopVoice(Voice* voice) { std::erase(playing_, voice); }

void Mixer::Mix(std::int16_t* out, std::uint32_t frames) {
  std::lock_guard lock(mutex_);
  while (frames > 0) {
    const std::uint32_t count = std::min(frames, kChunkFrames);
    MixChunk(out, count);
    out += 2 * std::size_t{count};
    frames -= count;
  }
}

void Mixer::MixChunk(std::int16_t* out, std::uint32_t frames) {
  float* sum = sum_.data();
  const std::uint32_t samples = 2 * frames;
  std::fill_n(sum, samples, 0.0f);
  bool anyEnded = false;
  for (Voice* voice : playing_) {
    if (!MixAnyVoice(*voice, sum, frames)) {
      voice->playing = false;
      voice->looping = false;
      anyEnded = true;
    }
  }
  if (anyEnded) std::erase_if(playing_, [](const Voice* voice) { return !voice->playing; });
  for (std::uint32_t i = 0; i < samples; ++i) {
    // Rounds to nearest by truncating a value made positive; whole numbers pass unchanged.
    const float clamped = std::clamp(sum[i], -32768.0f, 32767.0f);
    out[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(clamped + 32768.5f) - 32768);
  }
}

}  // namespace vemra::platform::audio
