#pragma once

// The 14 blend modes an effect element can name: the pixel-program variant that shapes its colour and
// the render module's blend state it draws with (0 opaque, 1 alpha, 2 additive, 3 subtractive,
// 4 multiply, 5 no colour write, 6 screen).

#include <array>
#include <cstdint>

namespace Halvex {

struct BlendMode {
  std::uint8_t pixelVariant;
  std::uint8_t blendState;
};

inline constexpr std::uint32_t kBlendModeCount = 14;
inline constexpr std::uint32_t kPixelVariantCount = 6;

inline constexpr std::array<BlendMode, kBlendModeCount> kBlendModes = {{
    {0, 0},
    {1, 1},
    {0, 1},
    {0, 2},
    {0, 3},
    {3, 4},
    {4, 0},
    {2, 6},
    {5, 0},
    {5, 0},
    {5, 0},
    {2, 0},
    {0, 0},
    {0, 0},
}};

}  // namespace Halvex
