// The program's icon: a disc with a mark on it, transparent around, and SDL takes it for the window.
#include <gtest/gtest.h>

#include <memory>

#include "platform/window/window.h"
#include "program_icon.h"

namespace App::testing {
namespace {

std::uint32_t Alpha(std::uint32_t pixel) { return pixel >> 24; }

TEST(ProgramIconTest, IsADiscWithAWhiteMarkOnATransparentGround) {
  const auto& pixels = ProgramIconPixels();
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * kIconSize + x)]; };
  // The corners lie outside the disc, its centre line inside.
  for (const auto& [x, y] :
       {std::pair{0, 0}, {kIconSize - 1, 0}, {0, kIconSize - 1}, {kIconSize - 1, kIconSize - 1}})
    EXPECT_EQ(Alpha(at(x, y)), 0u) << x << "," << y;
  for (int y = 3; y < kIconSize - 3; ++y) EXPECT_EQ(Alpha(at(kIconSize / 2, y)), 0xFFu) << y;
  // The mark is white and symmetric about the vertical axis; the ground around it is not white.
  EXPECT_EQ(at(16, 22) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(at(16, 6) & 0xFFFFFF, 0xFFFFFFu);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x)
      EXPECT_EQ(Alpha(at(x, y)), Alpha(at(kIconSize - 1 - x, y))) << x << "," << y;
}

TEST(ProgramIconTest, SdlTakesItForAWindow) {
  std::string error;
  auto window = vemra::platform::Window::Create({64, 64, "icon", false, false}, &error);
  ASSERT_NE(window, nullptr) << error;
  SDL_ClearError();
  EXPECT_TRUE(SetProgramIcon(window->SdlWindow()));
  EXPECT_STREQ(SDL_GetError(), "");
}

}  // namespace
}  // namespace App::testing
