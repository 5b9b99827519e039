#pragma once
// The sound device (the IDirectSound8 stand-in): it makes the buffers and owns the output that the
// mixer feeds.
//
// Outputs:
//   SDL     SDL2 audio at 44,100 Hz, 16-bit native-endian stereo, 1,024-frame buffers; the mixer runs
//           in SDL's audio callback. Headless runs get SDL's "dummy" driver, or "disk" when
//           SDL_AUDIODRIVER says so (SDL_DISKAUDIOFILE names the file it writes).
//   null    no device at all: a manual clock (Advance) mixes a given number of frames into a capture
//           buffer, for tests and measurements.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/sound_buffer.h"
#include "platform/audio/sound_types.h"

namespace vemra::platform::audio {

inline constexpr std::uint32_t kOutputRate = 44100;
inline constexpr std::uint32_t kOutputBufferFrames = 1024;

class SoundDevice {
 public:
  // Opens SDL's audio subsystem (main thread) and its default playback device. Null, with SDL's reason
  // in `error`, when there is none.
  static std::unique_ptr<SoundDevice> OpenSdl(std::string* error);
  static std::unique_ptr<SoundDevice> OpenNull(std::uint32_t rate = kOutputRate);

  // Closes the output (after SDL's last callback has returned). Buffers may outlive the device; they
  // then play nowhere.
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // kLevelNormal and kLevelPriority are accepted; the mixer owns its output either way.
  Result SetCooperativeLevel(std::uint32_t level);
  // A secondary buffer of `bytes` (4 B to 256 MiB) in a playable format, silent at first.
  Result CreateSoundBuffer(const WaveFormatEx& format, std::uint32_t bytes,
                           std::shared_ptr<SoundBuffer>* out);
  // The primary buffer: in the output's format; playing it changes nothing, and it cannot be locked.
  Result CreatePrimaryBuffer(std::shared_ptr<SoundBuffer>* out);

  // "null", or SDL's name of its driver ("pulseaudio", "dummy", "disk", ...).
  const std::string& DriverName() const { return driverName_; }
  std::uint32_t OutputRate() const { return mixer_->OutputRate(); }
  // Output buffers that took longer to mix than they last.
  std::uint64_t UnderrunCount() const { return mixer_->UnderrunCount(); }

  // Null output only (false otherwise): mixes `frames` frames and appends them to the capture.
  bool Advance(std::uint32_t frames);
  // The interleaved stereo samples mixed by Advance so far.
  const std::vector<std::int16_t>& Captured() const { return captured_; }
  void ClearCapture() { captured_.clear(); }

 private:
  SoundDevice(std::shared_ptr<Mixer> mixer, std::string driverName, std::uint32_t sdlDevice);

  std::shared_ptr<Mixer> mixer_;
  std::string driverName_;
  std::uint32_t sdlDevice_ = 0;  // 0: the null output
  std::vector<std::int16_t> captured_;
};

}  // namespace vemra::platform::audio
