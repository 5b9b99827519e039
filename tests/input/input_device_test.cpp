#include "input/logical/input_device.h"
#include "input/replay/input_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "input_fixture.h"

namespace {

using vemra::platform::PadGamepad;
using vemra::test::InputModuleTest;

using InputDeviceTest = InputModuleTest;

constexpr int kLeft = SDL_SCANCODE_LEFT;
constexpr int kRight = SDL_SCANCODE_RIGHT;
constexpr int kZ = SDL_SCANCODE_Z;  // b0 of the keyboard defaults

TEST_F(InputDeviceTest, HoldCountingOnTheKeyboard) {
  struct Step {
    std::vector<int> held;
    bool lockFirst;
    int x, xr, b0, br0;
  };
  struct Case {
    std::string name;
    int left;  // the assignment's left key
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"left wins over right, then right restarts at +1",
       203,
       {{{kLeft, kRight}, false, -1, 0, 0, 0},
        {{kLeft, kRight}, false, -2, 0, 0, 0},
        {{kRight}, false, 1, 0, 0, 0},
        {{}, false, 0, 1, 0, 0},
        {{}, false, 0, 0, 0, 0}}},
      {"a button held three updates gives its release value once",
       203,
       {{{kZ}, false, 0, 0, 1, 0},
        {{kZ}, false, 0, 0, 2, 0},
        {{kZ}, false, 0, 0, 3, 0},
        {{}, false, 0, 0, 0, 3},
        {{}, false, 0, 0, 0, 0}}},
      {"a lock hides held inputs until they are released",
       203,
       {{{kZ, kLeft}, false, -1, 0, 1, 0},
        {{kZ, kLeft}, true, 0, 0, 0, 0},
        {{kZ}, false, 0, 0, 0, 0},
        {{}, false, 0, 0, 0, 0},
        {{kZ, kLeft}, false, -1, 0, 1, 0}}},
      {"an unassigned left leaves x alone",
       -1,
       {{{kLeft}, false, 0, 0, 0, 0}, {{kRight, kZ}, false, 0, 0, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Brel::InputDevice device;
    Brel::INPUTDEVICEASSIGN assign = Brel::KeyboardDefaultAssign();
    assign.left = c.left;
    device.SetDeviceAssign(assign);
    int update = 0;
    for (const Step& step : c.steps) {
      ++update;
      Hold(step.held);
      if (step.lockFirst) device.Lock();
      device.Update();
      EXPECT_EQ(device.x, step.x) << "update " << update;
      EXPECT_EQ(device.xr, step.xr) << "update " << update;
      EXPECT_EQ(device.b[0], step.b0) << "update " << update;
      EXPECT_EQ(device.br[0], step.br0) << "update " << update;
      if (c.left < 0) {
        EXPECT_EQ(device.ax, 0.0f) << "update " << update;
      }
    }
    Hold({});
    Brel::FinalizeInput();
  }
}

TEST_F(InputDeviceTest, KeyboardAxesAndLeftAloneFields) {
  Start();
  Brel::InputDevice device;
  Brel::INPUTDEVICEASSIGN assign = Brel::KeyboardDefaultAssign();
  assign.right = -1;
  device.SetDeviceAssign(assign);
  device.x = 4;
  device.ax = 0.25f;
  device.b[7] = 9;  // unassigned buttons keep their values
  device.rx = 0.5f;
  Hold({kLeft, SDL_SCANCODE_DOWN});
  device.Update();
  EXPECT_EQ(device.x, 4);
  EXPECT_EQ(device.ax, 0.25f);
  EXPECT_EQ(device.y, 1);
  EXPECT_EQ(device.ay, 1.0f);
  EXPECT_EQ(device.b[7], 9);
  EXPECT_EQ(device.rx, 0.0f);
}

TEST_F(InputDeviceTest, ANewDeviceReadsZeroUntilAssigned) {
  Start();
  Hold({kZ});
  Brel::InputDevice device;
  device.x = 5;
  device.b[0] = 2;
  device.Update();
  EXPECT_EQ(device.x, 0);
  EXPECT_EQ(device.b[0], 0);
  EXPECT_EQ(device.GetLastDevice(), 0);
}

TEST_F(InputDeviceTest, AssignmentsPickTheirReader) {
  fake.AddJoystick("stick", 4);
  fake.JoystickAt(0).reading.buttons[0] = 0x80;
  Start();
  Hold({kZ});
  struct Case {
    int device;
    int storedDevice;
    int b0;  // after one update with the stick's button 0 and Z held
  };
  const Case cases[] = {{0, 0, 1}, {-1, -1, 1}, {1, -2, 0}, {-2, -2, 0}, {-7, -7, 0}};
  for (const Case& c : cases) {
    Brel::InputDevice device;
    Brel::INPUTDEVICEASSIGN assign =
        c.device == -1 ? Brel::KeyboardDefaultAssign() : Brel::ControllerDefaultAssign(c.device);
    device.SetDeviceAssign(assign);
    device.Update();
    EXPECT_EQ(device.GetLastDevice(), c.storedDevice) << c.device;
    EXPECT_EQ(device.b[0], c.b0) << c.device;
    if (c.device == 1) {
      EXPECT_EQ(device.DeviceAssign().up, 0) << "an absent controller's assignment is zeroed";
    }
  }
}

TEST_F(InputDeviceTest, ControllerReaderUsesCodesAndAxes) {
  fake.SetPad(0, PadGamepad{vemra::platform::kPadB, 0, 255, -32768, 16384, 0, -32768});
  fake.AddJoystick("pad", 11, true);
  Start();
  Poll();
  Brel::InputDevice device;
  device.SetDeviceAssign(Brel::ControllerDefaultAssign(0));
  device.Update();
  EXPECT_EQ(device.x, -1);  // stick left beyond 500
  EXPECT_EQ(device.y, 0);   // -500 is not beyond it
  EXPECT_EQ(device.b[1], 1);
  EXPECT_FLOAT_EQ(device.ax, -1.0f);
  EXPECT_FLOAT_EQ(device.ay, -0.5f);
  EXPECT_FLOAT_EQ(device.ry, 1.0f);
  EXPECT_EQ(device.rz, 0.0f);  // the trigger is not a stick
  EXPECT_FLOAT_EQ(device.power, 1.0f);
}

TEST_F(InputDeviceTest, ReplacedStateSourceAndDirection) {
  Start();
  Brel::InputDevice device;
  device.SetDeviceAssign(Brel::KeyboardDefaultAssign());
  struct Case {
    float ax, ay, direction, power;
  };
  const Case cases[] = {{0, 1, std::numbers::pi_v<float> / 2, 1},
                        {1, 1, std::numbers::pi_v<float> / 4, 1},
                        {-0.3f, 0, std::numbers::pi_v<float>, 0.3f},
                        {0, 0, 0, 0}};
  for (const Case& c : cases) {
    device.SetStateSource([&c](Brel::INPUTDEVICESTATE* state) {
      state->ax = c.ax;
      state->ay = c.ay;
      state->b[3] = 42;
    });
    device.Update();
    EXPECT_FLOAT_EQ(device.direction, c.direction) << c.ax << "," << c.ay;
    EXPECT_FLOAT_EQ(device.power, c.power) << c.ax << "," << c.ay;
    EXPECT_EQ(device.b[3], 42);
  }
  device.ResetStateSource();
  device.Update();
  EXPECT_EQ(device.b[3], 0);
  device.SetStateSource(nullptr);  // an empty source restores the default rather than failing
  device.Update();
  EXPECT_EQ(device.b[3], 0);
}

TEST_F(InputDeviceTest, ClusterMergesCountersAndReleases) {
  fake.SetPad(0, PadGamepad{});
  fake.AddJoystick("pad", 11, true);
  Start();
  Brel::InputDevice keyboard, pad;
  keyboard.SetDeviceAssign(Brel::KeyboardDefaultAssign());
  pad.SetDeviceAssign(Brel::ControllerDefaultAssign(0));
  struct Step {
    std::vector<int> keys;
    PadGamepad pad;
    int x, lastDevice, b0, br0;
    float ax;
  };
  const PadGamepad right{0, 0, 0, 32767, 0, 0, 0};
  const PadGamepad rightA{vemra::platform::kPadA, 0, 0, 32767, 0, 0, 0};
  const PadGamepad none{};
  struct Case {
    std::string name;
    bool padFirst;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the longer hold wins whatever the order",
       true,
       {{{kLeft}, none, -1, -1, 0, 0, -1},
        {{kLeft}, none, -2, -1, 0, 0, -1},
        {{kLeft}, none, -3, -1, 0, 0, -1},
        {{kLeft}, right, -4, -1, 0, 0, -1},  // |1| < |-4|: the keyboard keeps x
        {{kLeft}, right, -5, -1, 0, 0, -1}}},
      {"ties keep the earlier member; a release comes from the last member that has one",
       false,
       {{{kZ}, right, 1, 0, 1, 0, 0.999f},  // b0 is the keyboard's; the pad wins x
        {{kZ}, rightA, 2, 0, 2, 0, 0.999f},
        {{}, none, 0, 0, 0, 1, 0}}},  // the keyboard's release is 2, the later pad's 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Brel::InputDeviceCluster cluster;
    EXPECT_EQ(cluster.GetLastDevice(), -2);
    cluster.AddMember(c.padFirst ? static_cast<Brel::InputDeviceBase*>(&pad) : &keyboard);
    cluster.AddMember(c.padFirst ? static_cast<Brel::InputDeviceBase*>(&keyboard) : &pad);
    keyboard.Clear();
    pad.Clear();
    int update = 0;
    for (const Step& step : c.steps) {
      ++update;
      fake.SetPad(0, step.pad);
      Hold(step.keys);
      keyboard.Update();
      pad.Update();
      cluster.Update();
      EXPECT_EQ(cluster.x, step.x) << "update " << update;
      EXPECT_EQ(cluster.GetLastDevice(), step.lastDevice) << "update " << update;
      EXPECT_EQ(cluster.b[0], step.b0) << "update " << update;
      EXPECT_EQ(cluster.br[0], step.br0) << "update " << update;
      EXPECT_FLOAT_EQ(cluster.ax, step.ax) << "update " << update;
    }
  }
}

TEST_F(InputDeviceTest, ClusterClearAndLockReachTheMembers) {
  Start();
  Brel::InputDevice keyboard;
  keyboard.SetDeviceAssign(Brel::KeyboardDefaultAssign());
  Brel::InputDeviceCluster cluster;
  cluster.AddMember(&keyboard);
  Hold({kZ});
  keyboard.Update();
  cluster.Update();
  ASSERT_EQ(cluster.b[0], 1);
  cluster.Lock();
  EXPECT_NE(keyboard.LockMask(), 0u);
  keyboard.Update();
  cluster.Update();
  EXPECT_EQ(cluster.b[0], 0);
  keyboard.b[5] = 3;
  cluster.Clear();
  EXPECT_EQ(keyboard.b[5], 0);
  cluster.RemoveMember(&keyboard);
  EXPECT_TRUE(cluster.Members().empty());
}

TEST(InputWord, EncodesHeldDirectionsAndButtons) {
  struct Case {
    int x, y, b0, b11, b5;
    std::uint16_t word;
  };
  const Case cases[] = {
      {-3, 0, 1, 7, 0, 0x8011}, {2, -1, 0, 0, 1, 0x0206}, {0, 4, 0, 0, 0, 0x0008}, {0, 0, -1, 0, 0, 0x0000}};
  for (const Case& c : cases) {
    Brel::INPUTDEVICESTATE state{};
    state.x = c.x;
    state.y = c.y;
    state.b[0] = c.b0;
    state.b[11] = c.b11;
    state.b[5] = c.b5;
    state.xr = 9;  // release values are not encoded
    EXPECT_EQ(Brel::InputRecorder::EncodeState(state), c.word) << c.x << " " << c.y;
  }
}

TEST(DeviceAssign, DefaultTables) {
  const Brel::INPUTDEVICEASSIGN keyboard = Brel::KeyboardDefaultAssign();
  const Brel::INPUTDEVICEASSIGN pad = Brel::ControllerDefaultAssign(3);
  const Brel::INPUTDEVICEASSIGN none = Brel::UnassignedDeviceAssign();
  const std::int32_t expectedKeyboard[21] = {-1, 200, 208, 203, 205, -1, -1, -1, -1, 44, 45,
                                             46, 30,  31,  32,  -1,  -1, -1, -1, -1, -1};
  const std::int32_t expectedPad[21] = {3, 516, 513, 515, 512, 256, 257, 259, 260, 0, 1,
                                        2, 3,   4,   5,   6,   7,   8,   9,   10,  11};
  const auto* k = reinterpret_cast<const std::int32_t*>(&keyboard);
  const auto* p = reinterpret_cast<const std::int32_t*>(&pad);
  const auto* n = reinterpret_cast<const std::int32_t*>(&none);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(k[i], expectedKeyboard[i]) << i;
    EXPECT_EQ(p[i], expectedPad[i]) << i;
    EXPECT_EQ(n[i], i == 0 ? -2 : -1) << i;
  }
}

}  // namespace
