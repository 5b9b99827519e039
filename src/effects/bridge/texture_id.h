#pragma once

// The id an effect definition stores for a texture name: 0 for the empty name, 1 for "FB" and 2 for
// "RS" (the screen picture), otherwise the FNV-1 hash of the name in upper case.

#include <cstdint>
#include <string_view>

namespace Ov {

inline constexpr std::uint32_t kNoTextureId = 0;

// Upper case is taken byte by byte for a-z only, so the id of a CP932 name whose trail byte lies in
// that range is the id of the name with that byte changed too.
std::uint32_t GetTextureId(std::string_view name);

}  // namespace Ov
