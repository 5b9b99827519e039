#pragma once
// Made-up sounds and the files that carry them: Ogg Vorbis, RIFF WAVE (8/16-bit, mono/stereo), the
// engine's "BRWA" wave and ".sfl" loop files. Shared by vemra-soundgen, the tests and the benchmarks,
// so no sound file needs to be kept in the tree.
#include <cstdint>
#include <optional>
#include <vector>

namespace vemra::soundgen {

using Bytes = std::vector<std::uint8_t>;

struct PcmFormat {
  std::uint16_t channels = 2;
  std::uint16_t bits = 16;
  std::uint32_t rate = 44100;
};

// Interleaved 16-bit samples of a tone that sweeps slowly in pitch (so no two stretches of it are
// alike), each channel a little apart from the other.
std::vector<std::int16_t> MakeTone(std::uint32_t frames, std::uint16_t channels, std::uint32_t rate,
                                   double frequency = 440.0, double amplitude = 0.5);

// The samples as PCM bytes of `bits` (8: unsigned, 16: little-endian signed).
Bytes ToPcm(const std::vector<std::int16_t>& samples, std::uint16_t bits);

// The 18-byte format record for `format`, PCM tag, extra size 0.
Bytes FormatRecord(const PcmFormat& format);

struct RiffLayout {
  std::uint32_t formatChunkBytes = 16;  // 16, 18 or more (the rest zeros)
  bool listBeforeData = false;          // a LIST "INFO" chunk between "fmt " and "data"
  bool formatFirst = true;              // false: a "junk" chunk comes before "fmt "
  std::optional<std::uint32_t> declaredDataBytes = std::nullopt;  // a lie about the data chunk's size
};
Bytes MakeRiffWave(const PcmFormat& format, const Bytes& pcm, const RiffLayout& layout = {});

// "BRWA", one unused byte, the format record, the data size (or `declaredDataBytes`) and the data.
Bytes MakeEngineWave(const PcmFormat& format, const Bytes& pcm,
                     std::optional<std::uint32_t> declaredDataBytes = std::nullopt);

// A loop file: RIFF WAVE with a "cue " chunk (one point at `startFrames`) and a LIST "adtl" chunk with
// one "ltxt" entry of `lengthFrames`.
Bytes MakeLoopFile(std::uint32_t startFrames, std::uint32_t lengthFrames);

// Ogg Vorbis of interleaved 16-bit samples at quality -0.1..1. Empty when the encoder refuses.
Bytes EncodeOgg(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                float quality = 0.4f);

}  // namespace vemra::soundgen
