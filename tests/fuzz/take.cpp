// Take files: the input is read as a take and, when it loads, every clip is played for a few steps.
#include "fuzz_support.h"
#include "render/mesh/take_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzz::EnterScratchFolder();
  vemra::fuzz::WriteInput(data, size);
  auto take = Brel::Take::Create(vemra::fuzz::kInputName);
  if (!take) return 0;
  Brel::TakePlayer player;
  player.AddTake(take);
  player.AddTake(take);
  player.BuildNodes();
  for (std::uint32_t clip = 0; clip < take->clipCount && clip < 8; ++clip) {
    for (std::uint32_t takeIndex = 0; takeIndex < 2; ++takeIndex) {
      player.Play(takeIndex << 16 | clip);
      for (std::uint32_t step : {1u, 7u, 16u, 1000u, 0xFFFFFFF0u}) {
        player.Advance(step);
        player.Apply();
      }
    }
  }
  return 0;
}
