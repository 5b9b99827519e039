#include "input/hardware/input_polling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.h"
#include "platform/input/dik_codes.h"

namespace {

using vemra::platform::PadGamepad;
using vemra::platform::WindowEventType;
using vemra::test::InputModuleTest;

TEST(DikCodes, ScancodesOfBothLayouts) {
  const std::pair<int, int> cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_DOWN, 0xD0},
      {SDL_SCANCODE_LEFT, 0xCB},
      {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7},
      {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_LGUI, 0xDB},
      {SDL_SCANCODE_APPLICATION, 0xDD},
      {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_INTERNATIONAL1, 0x73},
      {SDL_SCANCODE_INTERNATIONAL2, 0x70},
      {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
      {SDL_SCANCODE_INTERNATIONAL4, 0x79},
      {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_KP_5, 0x4C},
      {SDL_SCANCODE_PAUSE, 0xC5},
      // Keys without a code, and numbers that are no scancode.
      {SDL_SCANCODE_UNKNOWN, 0},
      {SDL_SCANCODE_F24, 0},
      {SDL_SCANCODE_LANG1, 0},
      {-1, 0},
      {SDL_NUM_SCANCODES, 0},
  };
  for (const auto& [scancode, dik] : cases)
    EXPECT_EQ(vemra::platform::DikFromScancode(scancode), dik) << scancode;
}

TEST_F(InputModuleTest, KeysReachTheTableOnThePollAfterTheirEvent) {
  Start();
  Key(SDL_SCANCODE_Z, true);
  EXPECT_FALSE(Brel::IsKeyboardKeyDown(0x2C));  // the table changes only when polled
  Poll();
  EXPECT_EQ(Brel::KeyboardStateByte(0x2C), 0x80);
  EXPECT_TRUE(Brel::IsKeyboardKeyDown(0x2C + 0x100));  // only the low 8 bits name the key
  Key(SDL_SCANCODE_F24, true);                         // no code: dropped
  Key(SDL_SCANCODE_Z, false);
  Poll();
  for (int dik = 0; dik < 256; ++dik) EXPECT_EQ(Brel::KeyboardStateByte(dik), 0) << dik;
}

TEST_F(InputModuleTest, AltHeldWithEnterHidesEnter) {
  Start();
  struct Case {
    std::vector<int> held;
    bool enterReads;
  };
  const Case cases[] = {
      {{SDL_SCANCODE_RETURN}, true},
      {{SDL_SCANCODE_LALT, SDL_SCANCODE_RETURN}, false},
      {{SDL_SCANCODE_RALT, SDL_SCANCODE_RETURN}, false},
      {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_RETURN}, true},
      {{SDL_SCANCODE_LALT, SDL_SCANCODE_KP_ENTER}, true},  // only the main Enter
  };
  for (const Case& c : cases) {
    for (int key : c.held) Key(key, true);
    Poll();
    const int enter = c.held.back();
    EXPECT_EQ(Brel::IsKeyboardKeyDown(vemra::platform::DikFromScancode(enter)), c.enterReads)
        << c.held.front();
    for (int key : c.held) {
      if (key != enter) {
        EXPECT_TRUE(Brel::IsKeyboardKeyDown(vemra::platform::DikFromScancode(key))) << key;
      }
    }
    for (int key : c.held) Key(key, false);
  }
}

TEST_F(InputModuleTest, FocusLossZeroesKeyboardAndPlainJoysticksButNotPads) {
  const int stick = fake.AddJoystick("stick", 4);
  fake.JoystickAt(stick).reading.buttons[1] = 0x80;
  fake.JoystickAt(stick).reading.pov[0] = 9000;
  fake.SetPad(0, PadGamepad{vemra::platform::kPadA, 0, 0, 0, 0, 0, 0});
  fake.AddJoystick("pad", 10, true);
  Start();
  Key(SDL_SCANCODE_X, true);
  Poll();
  ASSERT_EQ(Brel::InputDeviceCount(), 2);
  ASSERT_TRUE(Brel::IsKeyboardKeyDown(0x2D));
  ASSERT_EQ(Brel::JoystickRecord(0).buttons[1], 0x80);
  ASSERT_EQ(Brel::JoystickRecord(0).hatX, 1);

  Event(WindowEventType::FocusLost);
  Key(SDL_SCANCODE_C, true);  // keys pressed while another window has focus do not count
  Poll();
  EXPECT_FALSE(Brel::IsKeyboardKeyDown(0x2D));
  EXPECT_FALSE(Brel::IsKeyboardKeyDown(0x2E));
  EXPECT_EQ(Brel::JoystickRecord(0).buttons[1], 0);
  EXPECT_EQ(Brel::JoystickRecord(0).hatX, 0);
  EXPECT_EQ(Brel::JoystickRecord(1).buttons[0], 1);  // pads read without focus

  Event(WindowEventType::FocusGained);
  Poll();
  EXPECT_FALSE(Brel::IsKeyboardKeyDown(0x2D));  // released while away: it needs a new press
  EXPECT_EQ(Brel::JoystickRecord(0).buttons[1], 0x80);
  Key(SDL_SCANCODE_X, true);
  Poll();
  EXPECT_TRUE(Brel::IsKeyboardKeyDown(0x2D));
}

TEST_F(InputModuleTest, PlainJoystickAxesReadFromTheRestPositionOfTheSixtiethPoll) {
  const int stick = fake.AddJoystick("stick", 2);
  vemra::platform::JoystickReading& now = fake.JoystickAt(stick).reading;
  Start();
  for (int poll = 1; poll <= Brel::kRestPolls; ++poll) {
    now.x = 10 * poll;
    now.ry = -poll;
    now.buttons[0] = poll % 2 ? 0x80 : 0;
    Poll();
    const Brel::JOYSTICKSTATE r = Brel::JoystickRecord(0);
    ASSERT_EQ(r.x, 0) << poll;
    ASSERT_EQ(r.ry, 0) << poll;
    ASSERT_EQ(r.buttons[0], now.buttons[0]) << "buttons are not calibrated";
  }
  now.x = 1000;
  now.ry = 500;
  Poll();
  Brel::JOYSTICKSTATE r = Brel::JoystickRecord(0);
  EXPECT_EQ(r.x, 1000 - 600);
  EXPECT_EQ(r.ry, 500 + 60);
  now.x = 0;
  Poll();
  EXPECT_EQ(Brel::JoystickRecord(0).x, -600);
}

TEST_F(InputModuleTest, RestPollsSkipFailedReads) {
  const int stick = fake.AddJoystick("stick", 2);
  auto& joystick = fake.JoystickAt(stick);
  Start();
  joystick.reading.x = 100;
  Poll(Brel::kRestPolls - 1);
  joystick.attached = false;
  Poll(5);
  EXPECT_EQ(Brel::JoystickRecord(0).x, 0);
  joystick.attached = true;
  joystick.reading.x = 300;
  Poll();  // the sixtieth successful poll: its state is the rest position
  EXPECT_EQ(Brel::JoystickRecord(0).x, 0);
  joystick.reading.x = 350;
  Poll();
  EXPECT_EQ(Brel::JoystickRecord(0).x, 50);
}

TEST_F(InputModuleTest, EnumerationReadsPadsThroughUserIndexesInOrder) {
  // Five controllers that can be read as pads, four of them connected as pads, and a plain joystick
  // between them.
  for (int u = 0; u < 4; ++u) fake.SetPad(u, PadGamepad{});
  fake.AddJoystick("pad a", 11, true);
  fake.AddJoystick("wheel", 20);
  fake.AddJoystick("pad b", 11, true);
  fake.AddJoystick("pad c", 11, true);
  fake.AddJoystick("pad d", 11, true);
  fake.AddJoystick("pad e", 11, true);
  Start();
  ASSERT_EQ(Brel::InputDeviceCount(), 6);
  const int expectedUsers[] = {0, -1, 1, 2, 3, -1};
  for (int d = 0; d < 6; ++d) EXPECT_EQ(Brel::InputDeviceUserIndex(d), expectedUsers[d]) << d;
  EXPECT_EQ(Brel::InputDeviceProductName(1), "wheel");
  testing::internal::CaptureStdout();
  Poll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "every connected pad is served";
  EXPECT_EQ(Brel::InputDeviceCount(), 6);
}

TEST_F(InputModuleTest, ArrivingPadsAreAppendedOnceAndKeepTheirEntry) {
  fake.AddJoystick("stick", 4);
  Start();
  testing::internal::CaptureStdout();
  Poll();
  fake.SetPad(2, PadGamepad{0, 0, 0, 32767, 0, 0, 0});
  Poll();
  fake.SetPad(0, PadGamepad{});
  Poll(3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "add xinput pad 2\nadd xinput pad 0\n");
  ASSERT_EQ(Brel::InputDeviceCount(), 3);
  EXPECT_EQ(Brel::InputDeviceUserIndex(1), 2);
  EXPECT_EQ(Brel::InputDeviceUserIndex(2), 0);
  EXPECT_EQ(Brel::InputDeviceProductName(1), "");
  EXPECT_EQ(Brel::JoystickRecord(1).x, 999);

  fake.RemovePad(2);
  Poll();
  EXPECT_EQ(Brel::JoystickRecord(1).x, 0);
  testing::internal::CaptureStdout();
  fake.SetPad(2, PadGamepad{0, 0, 0, -32768, 0, 0, 0});
  Poll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Brel::InputDeviceCount(), 3);
  EXPECT_EQ(Brel::JoystickRecord(1).x, -1000);
}

TEST_F(InputModuleTest, TableStopsAtItsCapacity) {
  for (int i = 0; i < Brel::kMaxInputDevices + 2; ++i) fake.AddJoystick("stick " + std::to_string(i), 1);
  Start();
  EXPECT_EQ(Brel::InputDeviceCount(), Brel::kMaxInputDevices);
  fake.SetPad(0, PadGamepad{});
  testing::internal::CaptureStdout();
  Poll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Brel::InputDeviceCount(), Brel::kMaxInputDevices);
  EXPECT_EQ(Brel::JoystickRecord(Brel::kMaxInputDevices).x, 0);
}

TEST_F(InputModuleTest, WithoutBackendNothingIsReadAndFinalizeForgetsDevices) {
  EXPECT_FALSE(Brel::InitializeInput(nullptr, false));
  Poll();
  EXPECT_EQ(Brel::InputDeviceCount(), 0);
  fake.AddJoystick("stick", 1);
  Start();
  EXPECT_TRUE(Brel::InitializeInput(nullptr, false)) << "already initialised";
  EXPECT_EQ(Brel::InputDeviceCount(), 1);
  Key(SDL_SCANCODE_A, true);
  Poll();
  Brel::FinalizeInput();
  EXPECT_FALSE(Brel::InputInitialized());
  EXPECT_EQ(Brel::InputDeviceCount(), 0);
  EXPECT_FALSE(Brel::IsKeyboardKeyDown(0x1E));
  Poll();  // a tick that comes late finds nothing to do
  EXPECT_EQ(Brel::InputDeviceCount(), 0);
}

}  // namespace
