#include "input/script/input_command.h"

#include <algorithm>
#include <limits>

#include "input/script/input_single.h"

namespace Torvan {

namespace {

std::vector<InputCommand::Command>& CommandTable() {
  static std::vector<InputCommand::Command> table;
  return table;
}

struct Notation {
  char character;
  std::uint16_t right, left;
};

constexpr Notation kNotation[] = {
    {'1', 0x9, 0xA},   {'2', 0x8, 0x8},     {'3', 0xA, 0x9},     {'4', 0x1, 0x2},     {'5', 0x0, 0x0},
    {'6', 0x2, 0x1},   {'7', 0x5, 0x6},     {'8', 0x4, 0x4},     {'9', 0x6, 0x5},     {'0', 11, 11},
    {'L', 0x1, 0x1},   {'R', 0x2, 0x2},     {'A', 0x10, 0x10},   {'B', 0x20, 0x20},   {'C', 0x40, 0x40},
    {'D', 0x80, 0x80}, {'E', 0x100, 0x100}, {'F', 0x200, 0x200}, {'X', 0x3F0, 0x3F0},
};

constexpr std::uint16_t kDirections = 0xF;

bool IsButton(std::uint16_t code) { return code >= 0x10; }

bool ButtonSatisfied(std::uint16_t code, std::uint16_t frame) {
  const std::uint16_t presses = frame & InputCommand::kAnyButton;
  return code == InputCommand::kAnyButton ? presses != 0 : presses == code;
}

}  // namespace

std::int32_t InputCommand::Register(std::string_view notation, std::int32_t window) {
  Command command;
  for (const char c : notation.substr(0, kMaxElements)) {
    const auto entry = std::find_if(std::begin(kNotation), std::end(kNotation),
                                    [c](const Notation& n) { return n.character == c; });
    if (entry == std::end(kNotation)) continue;
    command.codes[command.length] = entry->right;
    command.mirror[command.length] = entry->left;
    ++command.length;
  }
  command.window = static_cast<std::uint8_t>(std::min<std::int32_t>(window & 0xFF, kHistory));
  CommandTable().push_back(command);
  return static_cast<std::int32_t>(CommandTable().size() - 1);
}

std::size_t InputCommand::CommandCount() { return CommandTable().size(); }

void InputCommand::SetDeviceValue(const Sqrat::Object& value) {
  if (auto device = ScriptDevice(value)) device_ = std::move(device);
}

void InputCommand::Update(std::int32_t facing) {
  if (!device_) return;
  const Brel::INPUTDEVICESTATE& state = *device_->GetState();
  std::uint16_t frame = 0;
  if (state.x < 0)
    frame |= 0x1;
  else if (state.x > 0)
    frame |= 0x2;
  if (state.y < 0)
    frame |= 0x4;
  else if (state.y > 0)
    frame |= 0x8;
  for (int k = 0; k < 6; ++k) {
    if (state.b[k] == 1) {
      frame |= static_cast<std::uint16_t>(0x10 << k);
      timers[k] = hold_;
    }
  }
  // A timer a script set to the lowest value stays there rather than overflow.
  for (std::int32_t& timer : timers)
    if (timer != 0 && timer != std::numeric_limits<std::int32_t>::min()) --timer;

  history_[cursor_] = history_[cursor_ + kHistory] = frame;
  cursor_ = static_cast<std::uint8_t>((cursor_ + 1) % kHistory);

  const std::vector<Command>& table = CommandTable();
  results_.resize(table.size());
  const std::uint16_t* frames = history_.data() + cursor_;
  const bool facingRight = facing > 0;
  for (std::size_t i = 0; i < table.size(); ++i) results_[i] = Match(table[i], facingRight, frames);
}

void InputCommand::Clear() {
  std::fill(std::begin(timers), std::end(timers), 0);
  history_.fill(0);
}

std::int32_t InputCommand::Check(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= results_.size()) return 0;
  return results_[index];
}

std::uint8_t InputCommand::Match(const Command& command, bool facingRight, const std::uint16_t* frames) {
  const int n = command.length;
  if (n == 0 || command.window == 0) return 0;
  const std::uint16_t* e = facingRight ? command.codes.data() : command.mirror.data();
  // The result of the element that completes the command on `frame`.
  const auto complete = [&](std::uint16_t element, std::uint16_t frame) -> std::uint8_t {
    if (element != kAnyButton) return 1;
    for (int k = 0; k < 6; ++k)
      if (frame & (0x10 << k)) return static_cast<std::uint8_t>(k + 1);
    return 1;
  };
  int j = 0;
  for (int i = kHistory - command.window; i < kHistory; ++i) {
    const std::uint16_t f = frames[i];
    const std::uint16_t c = e[j];
    if (c == kAnyDown) {
      if ((f & 0x8) == 0) continue;
    } else if (!IsButton(c)) {
      if ((f & kDirections) != c) {
        if (f & kAnyButton) j = 0;
        continue;
      }
      // A final button pressed together with the final direction completes the command.
      if (j + 2 == n && IsButton(e[j + 1]) && ButtonSatisfied(e[j + 1], f)) return complete(e[j + 1], f);
    } else if (!ButtonSatisfied(c, f)) {
      continue;
    }
    if (++j == n) return complete(c, f);
  }
  return 0;
}

}  // namespace Torvan
