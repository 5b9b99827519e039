#pragma once
// The headless runner's input: the fake backend, whose keys come from the key lines of the input script
// (VEMRA_INPUT_SCRIPT, input_script.h) and, with a seed, from a pseudo-random player that presses and
// releases game keys. Both go through the input module's window-event path, so the keyboard reads them
// as it would keys from a window. The module polls only at update steps: a run with the same seed and
// script sees the same keys at the same steps.
#include <array>
#include <cstdint>
#include <optional>
#include <random>

#include "input_script.h"
#include "platform/input/fake_input_backend.h"

namespace App {

// The keys the seeded player uses (DIK codes): the arrows, Z, X, C, A, S, Return, Space and left Shift.
// Escape is left out: games commonly end on it.
inline constexpr std::array<std::uint8_t, 12> kSeededKeys = {0xC8, 0xD0, 0xCB, 0xCD, 0x2C, 0x2D,
                                                             0x2E, 0x1E, 0x1F, 0x1C, 0x39, 0x2A};

class HeadlessInput {
 public:
  // Lines that are not key lines are reported on the debug output and left out.
  HeadlessInput(const InputScriptLines& lines, std::optional<std::uint32_t> seed);

  vemra::platform::InputBackend& Backend() { return backend_; }
  // The keys of this update step, before the poll that reads them (step 0: at start-up, after the input
  // module has taken the backend).
  void AtUpdateStep(int step);

 private:
  void Key(std::uint8_t dik, bool down);

  vemra::platform::FakeInputBackend backend_;
  std::multimap<int, KeyAction> keys_;
  std::optional<std::mt19937> random_;
  std::array<bool, 256> held_{};
};

}  // namespace App
