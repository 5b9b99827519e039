#pragma once
// The vocabulary of the DirectSound-shaped audio layer: the PCM format record, result codes and flags.
// Numeric values are the documented ones, so code written against the design reads the same here.
#include <cstdint>

namespace vemra::platform::audio {

// The 18-byte PCM format record (WAVEFORMATEX), field for field.
struct WaveFormatEx {
  std::uint16_t formatTag = 0;  // kFormatPcm is the only one the mixer plays
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;  // bytes of one frame: channels x bits / 8
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0;  // bytes of format data after the record; none for PCM
};

inline constexpr std::uint16_t kFormatPcm = 1;

// Results: 0 success, negative failure.
using Result = std::int32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kInvalidParam = static_cast<Result>(0x80070057);
inline constexpr Result kInvalidCall = static_cast<Result>(0x88780032);
inline constexpr Result kBadFormat = static_cast<Result>(0x88780064);
inline constexpr Result kOutOfMemory = static_cast<Result>(0x8007000E);
inline constexpr Result kNoDriver = static_cast<Result>(0x88780078);

inline bool Failed(Result result) { return result < 0; }

// Cooperative levels (accepted and otherwise ignored: the mixer shares the output with nobody).
inline constexpr std::uint32_t kLevelNormal = 1;
inline constexpr std::uint32_t kLevelPriority = 2;

// Play flags.
inline constexpr std::uint32_t kPlayLooping = 0x1;
// Lock flags.
inline constexpr std::uint32_t kLockFromWriteCursor = 0x1;
inline constexpr std::uint32_t kLockEntireBuffer = 0x2;
// Status bits.
inline constexpr std::uint32_t kStatusPlaying = 0x1;
inline constexpr std::uint32_t kStatusLooping = 0x4;

// Volume in hundredths of a decibel.
inline constexpr std::int32_t kVolumeMin = -10000;
inline constexpr std::int32_t kVolumeMax = 0;

// Limits of a secondary buffer.
inline constexpr std::uint32_t kMinBufferBytes = 4;
inline constexpr std::uint32_t kMaxBufferBytes = 256u << 20;
inline constexpr std::uint32_t kMinSampleRate = 100;
inline constexpr std::uint32_t kMaxSampleRate = 200000;

// The linear gain of a volume: 10^(volume / 2000), and silence at the minimum.
float GainOfVolume(std::int32_t volume);

// True when the mixer can play `format`: PCM, 8 or 16 bits, 1 or 2 channels, 100..200,000 Hz, and a
// block alignment that matches.
bool IsPlayableFormat(const WaveFormatEx& format);

}  // namespace vemra::platform::audio
