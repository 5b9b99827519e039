#include "input/script/input_state.h"

#include <algorithm>

#include "input/hardware/input_polling.h"
#include "input/hardware/joystick_record.h"
#include "input/logical/input_device.h"

namespace Torvan {

namespace {

bool IsKey(std::int32_t key) { return key >= 0 && key < InputState::kKeyCount; }

}  // namespace

void InputState::SetAssign(std::int32_t key, std::int32_t device, std::int32_t code) {
  if (!IsKey(key)) return;
  if (device != Brel::kKeyboardDevice && (device < 0 || device >= Brel::InputDeviceCount())) return;
  const std::uint32_t source =
      (static_cast<std::uint32_t>(code) << 16) | (static_cast<std::uint32_t>(device) & 0xFFFFu);
  auto entry = std::find_if(entries_.begin(), entries_.end(), [key](const Entry& e) { return e.key == key; });
  if (entry == entries_.end()) entry = entries_.insert(entries_.end(), Entry{key, {}});
  entry->sources.push_back(source);
}

std::int32_t InputState::Get(std::int32_t key) const { return IsKey(key) ? counters_[key] : 0; }

bool InputState::SourceOn(std::uint32_t source) {
  const auto device = static_cast<std::int16_t>(source & 0xFFFFu);
  const auto code = static_cast<std::int32_t>(source >> 16);
  if (device == Brel::kKeyboardDevice) return Brel::IsKeyboardKeyDown(code & 0xFF);
  if (device < 0 || device >= Brel::InputDeviceCount()) return false;  // the pad has gone
  const Brel::JOYSTICKSTATE record = Brel::JoystickRecord(device);
  return Brel::GetJoystickButton(&record, code) != 0;
}

void InputState::Update() {
  for (const Entry& entry : entries_) {
    const bool on = std::any_of(entry.sources.begin(), entry.sources.end(), &SourceOn);
    std::int32_t& counter = counters_[entry.key];
    counter = on ? counter + 1 : 0;
  }
}

}  // namespace Torvan
