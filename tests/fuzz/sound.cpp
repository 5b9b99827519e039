// Sound files: the first byte picks the reader (wave, Ogg Vorbis, loop file), the rest is the file.
// Decoded sounds are read through a seek and a loop so the decoders' paths past the header run too.
#include <array>

#include "fuzz_support.h"
#include "sound/loop_points.h"
#include "sound/ogg.h"
#include "sound/wave.h"

namespace {

// Enough to cross a loop end or two without letting a long stream turn into a timeout.
constexpr std::uint32_t kReadBudget = 1 << 16;

void Drain(Brel::DecoderBase& decoder) {
  static std::array<std::uint8_t, 4096> buffer;
  decoder.GetSampleRate();
  decoder.GetChannels();
  const std::uint32_t length = decoder.GetLength();
  for (std::uint32_t done = 0; done < kReadBudget; done += buffer.size())
    if (decoder.Read(buffer.data(), buffer.size()) == 0) break;
  decoder.Seek(length > 0 ? 0.01 : 1.0);
  decoder.Tell();
  decoder.Read(buffer.data(), 777);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vemra::fuzz::EnterScratchFolder();
  const std::uint8_t kind = data[0] % 3;
  vemra::fuzz::WriteInput(data + 1, size - 1, kind == 2 ? "input.sfl" : "input.snd");
  if (kind == 0) {
    Brel::Wave wave;
    if (wave.Open("input.snd", nullptr)) Drain(wave);
  } else if (kind == 1) {
    Brel::Ogg ogg;
    if (ogg.Open("input.snd", nullptr)) Drain(ogg);
  } else {
    Brel::ReadLoopPoints("input.snd");
  }
  // A loop file left by an earlier input would follow every later sound.
  std::remove("input.sfl");
  return 0;
}
