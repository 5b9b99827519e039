#pragma once

// The engine's built-in package key: the public half of the demo key pair in demo/keys/.
// Replace all three values with the output of `vemra-pak keygen` to ship with another key.

#include <cstdint>

namespace Brel {

inline constexpr std::uint32_t kBuiltInKeyBlockSize = 64;
inline constexpr const char* kBuiltInKeyExponentHex = "10001";
inline constexpr const char* kBuiltInKeyModulusHex =
    "c8db21ed710aa08b9b636577ef530ad55ecdd96ed75b2579bf58498758a1ccbfdc6cfbf95989be25a374df3b288fac4cfaa3c066"
    "db2a85dfe038b405f4f7911b";

}  // namespace Brel
