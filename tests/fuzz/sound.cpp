// Sound files with their loop files, in the layout of sound_input.h. Decoded sounds are read through a
// seek and their loop so the decoders' paths past the header run too. Ogg page checksums are put back
// after mutation, or libogg would drop nearly every mutated page before the decoder saw it.
#include <array>
#include <cstdio>
#include <vector>

#include "fuzz_support.h"
#include "sound/ogg.h"
#include "sound/wave.h"
#include "sound_input.h"
#include "support/checksum_fixups.h"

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
  using vemra::fuzz::SoundKind;
  const vemra::fuzz::SoundInput input = vemra::fuzz::SplitSoundInput({data, size});
  vemra::fuzz::EnterScratchFolder();
  // The readers find the loop file by the sound's name; without one, none left by an earlier input.
  if (input.loopFile.empty())
    std::remove("input.sfl");
  else
    vemra::fuzz::WriteInput(input.loopFile.data(), input.loopFile.size(), "input.sfl");
  std::vector<std::uint8_t> sound(input.sound.begin(), input.sound.end());
  if (input.kind == SoundKind::Ogg) vemra::test::FixOggPageChecksums(sound);
  vemra::fuzz::WriteInput(sound.data(), sound.size(), "input.snd");
  if (input.kind == SoundKind::Wave) {
    Brel::Wave wave;
    if (wave.Open("input.snd", nullptr)) Drain(wave);
  } else {
    Brel::Ogg ogg;
    if (ogg.Open("input.snd", nullptr)) Drain(ogg);
  }
  return 0;
}
