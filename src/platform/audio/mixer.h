#pragma once
// The software mixer behind the sound device: it sums every playing voice into interleaved 16-bit
// stereo at the output rate.
//
// Voice position: a 32.32 fixed-point frame index into the voice's data, advanced by `step` per output
// frame (exactly 1.0 when the voice's rate is the output rate, so such a voice is copied sample for
// sample). Samples are summed as floats: 8-bit samples become signed 16-bit values ((b - 128) x 256), a
// mono sample goes to both channels at full level, and other rates are interpolated linearly between
// neighbouring frames (a looping voice's last frame leads into its first). Only the final sum is
// clamped to 16 bits; nothing is dithered.
//
// One mutex guards every voice's state and data; the output's callback holds it while it mixes, and
// the buffers take it for every change, so a voice never plays half-written bytes.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/sound_types.h"

namespace vemra::platform::audio {

struct Voice {
  WaveFormatEx format;
  std::vector<std::uint8_t> data;
  std::uint32_t frames = 0;    // whole frames in data
  std::uint64_t position = 0;  // 32.32 frame index
  std::uint64_t step = 0;      // 32.32 frames per output frame
  float gain = 1.0f;
  bool playing = false;
  bool looping = false;
  bool primary = false;  // the primary buffer: never mixed
};

class Mixer {
 public:
  explicit Mixer(std::uint32_t outputRate);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  std::uint32_t OutputRate() const { return outputRate_; }
  std::mutex& Mutex() { return mutex_; }

  // With the mutex held: a voice starts or stops taking part in the mix.
  void StartVoice(Voice* voice);
  void StopVoice(Voice* voice);

  // Writes `frames` interleaved stereo frames; takes the mutex.
  void Mix(std::int16_t* out, std::uint32_t frames);

  void CountUnderrun() { underruns_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t UnderrunCount() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::uint32_t kChunkFrames = 1024;

  void MixChunk(std::int16_t* out, std::uint32_t frames);

  const std::uint32_t outputRate_;
  std::mutex mutex_;
  std::vector<Voice*> playing_;
  std::vector<float> sum_;  // kChunkFrames stereo frames
  std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace vemra::platform::audio
