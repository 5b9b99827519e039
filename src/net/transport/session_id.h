#pragma once
// The session identifier that join requests and join data carry: the same on every node of one game.
#include <array>
#include <cstdint>
#include <string_view>

namespace Brel::Net {

using SessionId = std::array<std::uint8_t, 16>;

// This program's namespace UUID (6f1c9a52-3d7e-4b08-9e41-c2a75d0b8e13). Changing it splits the
// program's nodes from every node built before the change.
inline constexpr SessionId kSessionNamespace = {0x6f, 0x1c, 0x9a, 0x52, 0x3d, 0x7e, 0x4b, 0x08,
                                                0x9e, 0x41, 0xc2, 0xa7, 0x5d, 0x0b, 0x8e, 0x13};

// Without a name, the namespace itself; with one, the version-5 (SHA-1) UUID of the name's bytes.
SessionId MakeSessionId(const char* name);
SessionId MakeSessionId(std::string_view name);

}  // namespace Brel::Net
