#include "input/hardware/joystick_record.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using vemra::platform::PadGamepad;

// x on the threshold, y and rx past it, the hat up-right, buttons 3 and 31 held.
Brel::JOYSTICKSTATE Fixture() {
  Brel::JOYSTICKSTATE r{};
  r.x = 500;
  r.y = -501;
  r.z = 750;
  r.rx = -900;
  r.ry = 501;
  r.rz = -500;
  r.hatX = 1;
  r.hatY = -1;
  r.buttons[3] = 0x80;
  r.buttons[31] = 1;
  return r;
}

TEST(JoystickRecord, ButtonCodes) {
  const Brel::JOYSTICKSTATE r = Fixture();
  struct Case {
    int code;
    int on;
  };
  const Case cases[] = {
      {0, 0},       {3, 1},        {31, 1},  {32, 0},  {256, 0},  {263, 0},
      {264, 0},     {511, 0},      {-1, 0},  {512, 0},  // x at exactly 500 is not beyond it
      {513, 0},     {514, 1},      {515, 0}, {516, 1}, {517, 0},  {518, 0},
      {519, 1},     {520, 0},      {521, 1}, {522, 0}, {523, 0},  // rz at exactly -500
      {524, 1},     {525, 1},      {526, 0}, {527, 0}, {528, 0},  {767, 0},
      {768 + 3, 1}, {768 + 31, 1}, {768, 0}, {800, 0}, {-768, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Brel::GetJoystickButton(&r, c.code) != 0, c.on != 0) << "code " << c.code;
    if (c.code < 256 || c.code > 263) {
      EXPECT_EQ(Brel::GetJoystickAxis(&r, c.code), 0.0f) << "code " << c.code;
    }
  }
  EXPECT_EQ(Brel::GetJoystickButton(nullptr, 3), 0);
}

TEST(JoystickRecord, HatCodesFollowEachDirection) {
  Brel::JOYSTICKSTATE r{};
  const std::tuple<int, int, int> cases[] = {// hatX, hatY, the one code of 524-527 that is on (-1: none)
                                             {0, 0, -1},
                                             {0, -1, 524},
                                             {1, 0, 525},
                                             {0, 1, 526},
                                             {-1, 0, 527}};
  for (const auto& [hx, hy, onCode] : cases) {
    r.hatX = hx;
    r.hatY = hy;
    for (int code = 524; code <= 527; ++code)
      EXPECT_EQ(Brel::GetJoystickButton(&r, code) != 0, code == onCode)
          << hx << "," << hy << " code " << code;
  }
}

TEST(JoystickRecord, AxisCodes) {
  const Brel::JOYSTICKSTATE r = Fixture();
  const std::pair<int, float> cases[] = {{256, 0.5f},   {257, -0.501f}, {258, 0.75f}, {259, -0.9f},
                                         {260, 0.501f}, {261, -0.5f},   {262, 1.0f},  {263, -1.0f},
                                         {255, 0.0f},   {264, 0.0f},    {512, 0.0f},  {0, 0.0f}};
  for (const auto& [code, value] : cases) EXPECT_FLOAT_EQ(Brel::GetJoystickAxis(&r, code), value) << code;
  EXPECT_EQ(Brel::GetJoystickAxis(nullptr, 256), 0.0f);
}

TEST(JoystickRecord, PovToHat) {
  const std::tuple<std::uint32_t, int, int> cases[] = {
      {0, 0, -1},     {4500, 1, -1},   {9000, 1, 0},    {13500, 1, 1},  {18000, 0, 1},
      {22500, -1, 1}, {27000, -1, 0},  {31500, -1, -1}, {0xFFFF, 0, 0}, {0xFFFFFFFF, 0, 0},
      {1, 1, -1},     {17999, 1, 1},   {18001, -1, 1},  {8999, 1, -1},  {9001, 1, 1},
      {26999, -1, 1}, {27001, -1, -1}, {0x1FFFF, 0, 0},  // only the low 16 bits say "centred"
  };
  for (const auto& [pov, hx, hy] : cases) {
    std::int32_t x = 99, y = 99;
    Brel::PovToHat(pov, &x, &y);
    EXPECT_EQ(x, hx) << pov;
    EXPECT_EQ(y, hy) << pov;
  }
}

TEST(JoystickRecord, PadScaling) {
  struct Case {
    PadGamepad pad;
    Brel::JOYSTICKSTATE expected;
  };
  using namespace vemra::platform;
  Case cases[3] = {};
  cases[0].pad = {0, 255, 0, -32768, 32767, 32767, -32768};
  cases[0].expected = {-1000, -999, 1000, 999, 1000, 0, 0, 0, {}};
  cases[1].pad = {kPadDpadUp | kPadDpadRight, 128, 1, 16384, -16384, -1, 1};
  cases[1].expected = {500, 500, 501, 0, 0, 3, 1, -1, {}};
  cases[2].pad = {
      kPadDpadDown | kPadDpadLeft | kPadA | kPadStart | kPadRightShoulder | kPadY, 0, 0, 0, 0, 0, 0};
  cases[2].expected = {0, 0, 0, 0, 0, 0, -1, 1, {1, 0, 0, 1, 1, 0, 0, 0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    Brel::JOYSTICKSTATE r{};
    r.buttons[12] = 7;  // beyond the pad's ten: left alone
    Brel::PadToRecord(cases[i].pad, r);
    const Brel::JOYSTICKSTATE& e = cases[i].expected;
    EXPECT_EQ(std::tie(r.x, r.y, r.z, r.rx, r.ry, r.rz, r.hatX, r.hatY),
              std::tie(e.x, e.y, e.z, e.rx, e.ry, e.rz, e.hatX, e.hatY))
        << "case " << i;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(r.buttons[k], e.buttons[k]) << "case " << i << " button " << k;
    EXPECT_EQ(r.buttons[12], 7);
  }
}

}  // namespace
