#pragma once
// Torvan::InputCommand: recognises motion commands (quarter circles, dashes, sequences ending in a
// button) in the last 120 frames of one device. Commands are registered once for the whole program in
// numeric-keypad notation ("236A"); every object matches all of them on each update.
//
// A frame code holds bit 0 left, else bit 1 right; bit 2 up, else bit 3 down; bits 4-9 a press of
// b0-b5 on that frame (hold counter exactly 1).
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "input/logical/input_device.h"
#include "sqrat/object.h"

namespace Torvan {

class InputCommand {
 public:
  static constexpr int kMaxElements = 8;
  static constexpr int kHistory = 120;
  static constexpr std::uint16_t kAnyDown = 11;       // "0": any frame with down held
  static constexpr std::uint16_t kAnyButton = 0x3F0;  // "X": a press of any one of b0-b5

  struct Command {
    std::array<std::uint16_t, kMaxElements> codes{};   // facing right
    std::array<std::uint16_t, kMaxElements> mirror{};  // facing left
    std::uint8_t length = 0;
    std::uint8_t window = 0;
  };

  // Appends a command to the process-wide table: characters outside the notation are dropped (of the
  // first 8); the window is taken as its low 8 bits, above 120 counting as 120. Returns its index.
  static std::int32_t Register(std::string_view notation, std::int32_t window);
  static std::size_t CommandCount();

  void SetDevice(std::shared_ptr<Brel::InputDeviceBase> device) { device_ = std::move(device); }
  // Script form: anything but an InputSingle or InputMulti is ignored.
  void SetDeviceValue(const Sqrat::Object& value);
  // Reads the device (which the caller has updated) and matches every command; facing > 0 is right.
  // Without a device nothing changes.
  void Update(std::int32_t facing);
  void Clear();
  // 0 no match; 1 matched; for a command ending in "X", 1-6 = the button that completed it.
  std::int32_t Check(std::int32_t index) const;

  // Matches one command against frames (oldest first, the latest frame last).
  static std::uint8_t Match(const Command& command, bool facingRight, const std::uint16_t* frames);

  std::int32_t timers[6] = {};  // non-zero for a short time after each press

 private:
  std::shared_ptr<Brel::InputDeviceBase> device_;
  std::int32_t hold_ = 3;
  std::array<std::uint16_t, 2 * kHistory> history_{};  // entry k and k + 120 hold the same frame
  std::uint8_t cursor_ = 0;                            // the next entry to write
  std::vector<std::uint8_t> results_;
};

}  // namespace Torvan
