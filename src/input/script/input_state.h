#pragma once
// Torvan::InputState: logical keys 0-127, each fed by any number of physical sources (a keyboard key
// or a controller input), counting the updates for which at least one source has been on.
#include <array>
#include <cstdint>
#include <vector>

namespace Torvan {

class InputState {
 public:
  static constexpr int kKeyCount = 128;

  // device -1: the keyboard (code = DIK code, low 8 bits used); 0 .. controller count - 1: a controller
  // (code = input code). Any other device, or a key outside 0-127, is ignored.
  void SetAssign(std::int32_t key, std::int32_t device, std::int32_t code);
  // Removes every key and source; the counters keep their values.
  void ClearAssign() { entries_.clear(); }
  std::int32_t Get(std::int32_t key) const;
  void Update();

 private:
  struct Entry {
    std::int32_t key;
    std::vector<std::uint32_t> sources;  // code in the high 16 bits, device in the low 16 bits
  };
  static bool SourceOn(std::uint32_t source);

  std::vector<Entry> entries_;  // in the order of their first source
  std::array<std::int32_t, kKeyCount> counters_{};
};

}  // namespace Torvan
