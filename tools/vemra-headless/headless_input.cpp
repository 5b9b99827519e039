#include "headless_input.h"

#include "input/hardware/input_polling.h"
#include "platform/input/dik_codes.h"

namespace App {

HeadlessInput::HeadlessInput(const InputScriptLines& lines, std::optional<std::uint32_t> seed) {
  for (const auto& [step, action] : lines) {
    if (const std::optional<KeyAction> key = ParseKeyAction(action))
      keys_.emplace(step, *key);
    else
      ReportInputScript("a headless run does key lines only: " + action);
  }
  if (seed) random_.emplace(*seed);
}

void HeadlessInput::AtUpdateStep(int step) {
  const auto [first, last] = keys_.equal_range(step);
  for (auto it = first; it != last; ++it) Key(static_cast<std::uint8_t>(it->second.dik), it->second.down);
  if (!random_ || step == 0) return;
  // The generator's raw words, not a standard distribution: those differ between library versions, and
  // a seed must replay the same keys wherever the runner was built. About one key change in four steps.
  const std::uint32_t word = (*random_)();
  if ((word & 3u) != 0) return;
  const std::uint8_t dik = kSeededKeys[(word >> 2) % kSeededKeys.size()];
  Key(dik, !held_[dik]);
}

void HeadlessInput::Key(std::uint8_t dik, bool down) {
  held_[dik] = down;
  vemra::platform::WindowEvent event;
  event.type = down ? vemra::platform::WindowEventType::KeyDown : vemra::platform::WindowEventType::KeyUp;
  event.scancode = vemra::platform::ScancodeFromDik(dik);
  Brel::HandleInputWindowEvent(event);
}

}  // namespace App
