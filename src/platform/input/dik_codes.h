#pragma once
// DirectInput key codes (DIK): the keyboard table is indexed by them, and scripts name keys by them.
// SDL reports positions as USB usage ids; a DIK code is the key's set-1 scan code, with 0x80 added for
// the extended (E0-prefixed) keys.
#include <cstdint>

namespace vemra::platform {

// The DIK code of an SDL scancode, covering the US 104-key and Japanese 109-key layouts and the usual
// media keys; 0 for keys that have none.
std::uint8_t DikFromScancode(int scancode);
// The first SDL scancode with this DIK code; 0 (SDL's unknown key) when none has it.
int ScancodeFromDik(std::uint8_t dik);

inline constexpr std::uint8_t kDikReturn = 0x1C;
inline constexpr std::uint8_t kDikLeftAlt = 0x38;
inline constexpr std::uint8_t kDikRightAlt = 0xB8;
inline constexpr std::uint8_t kDikSysRq = 0xB7;  // Print Screen

}  // namespace vemra::platform
