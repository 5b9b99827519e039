// The SDL backend on SDL's virtual joysticks, under a hidden window of the headless video driver.
#include "platform/input/sdl_input_backend.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/frame/host_state.h"
#include "host/frame/message_pump.h"
#include "input/hardware/input_polling.h"
#include "platform/window/window.h"

namespace {

using vemra::platform::SdlInputBackend;

// One virtual device, attached for the object's life; its handle sets what the device reports.
class VirtualDevice {
 public:
  VirtualDevice(SDL_JoystickType type, int axes, int buttons, int hats) {
    const int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualDevice() { Detach(); }

  static std::unique_ptr<VirtualDevice> Controller() {
    return std::make_unique<VirtualDevice>(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
  }
  static std::unique_ptr<VirtualDevice> FlightStick() {
    return std::make_unique<VirtualDevice>(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 5, 1);
  }

  void Axis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
  void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
  void Hat(Uint8 value) { SDL_JoystickSetVirtualHat(joystick_, 0, value); }
  void Detach() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window = vemra::platform::Window::Create(
        {.width = 64, .height = 48, .caption = "input", .visible = false}, &error);
    ASSERT_NE(window, nullptr) << error;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  }
  void TearDown() override {
    Brel::FinalizeInput();
    backend.reset();
    devices.clear();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    window.reset();
  }
  void CreateBackend() {
    std::string error;
    backend = SdlInputBackend::Create(&error);
    ASSERT_NE(backend, nullptr) << error;
    ASSERT_TRUE(Brel::InitializeInput(backend.get(), false));
  }
  // What the main thread does between frames: SDL's queue through the window into the input module.
  void Pump() {
    vemra::platform::WindowEvent event;
    while (window->PollEvent(event)) Brel::HandleInputWindowEvent(event);
  }
  void PumpAndPoll() {
    Pump();
    Brel::InputTickJob();
  }

  std::unique_ptr<vemra::platform::Window> window;
  std::unique_ptr<SdlInputBackend> backend;
  std::vector<std::unique_ptr<VirtualDevice>> devices;
};

TEST_F(SdlInputTest, StartupControllerReadsAsPadAndFlightStickAsJoystick) {
  devices.push_back(VirtualDevice::Controller());
  devices.push_back(VirtualDevice::FlightStick());
  CreateBackend();
  VirtualDevice& pad = *devices[0];
  VirtualDevice& stick = *devices[1];
  ASSERT_EQ(Brel::InputDeviceCount(), 2);
  EXPECT_EQ(Brel::InputDeviceUserIndex(0), 0);
  EXPECT_EQ(Brel::InputDeviceUserIndex(1), -1);
  EXPECT_EQ(Brel::InputDeviceProductName(1), "Virtual Flight Stick");

  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up: a pad's y grows upwards, the record's downwards
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  pad.Button(SDL_CONTROLLER_BUTTON_B, true);
  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  stick.Button(4, true);
  stick.Hat(SDL_HAT_RIGHTDOWN);
  stick.Axis(0, 32767);
  PumpAndPoll();
  Brel::JOYSTICKSTATE r = Brel::JoystickRecord(0);
  EXPECT_EQ(r.x, -1000);
  EXPECT_EQ(r.y, -999);
  EXPECT_EQ(r.ry, 999);
  EXPECT_EQ(r.rz, 1000);
  EXPECT_EQ(r.hatX, -1);
  EXPECT_EQ(r.buttons[1], 1);  // B
  EXPECT_EQ(r.buttons[9], 1);  // right shoulder
  EXPECT_EQ(r.buttons[0], 0);
  r = Brel::JoystickRecord(1);
  EXPECT_EQ(r.buttons[4], 0x80);
  EXPECT_EQ(r.hatX, 1);
  EXPECT_EQ(r.hatY, 1);
  EXPECT_EQ(r.x, 0) << "a plain joystick reads 0 until its rest position is taken";
}

TEST_F(SdlInputTest, ArrivingControllerIsAppendedAndKeepsItsEntryAcrossUnplugging) {
  devices.push_back(VirtualDevice::Controller());
  devices.push_back(VirtualDevice::FlightStick());
  CreateBackend();
  testing::internal::CaptureStdout();
  PumpAndPoll();                                    // the start-up devices' arrival records count once
  devices.push_back(VirtualDevice::FlightStick());  // plain joysticks are fixed at start
  devices.push_back(VirtualDevice::Controller());
  PumpAndPoll();
  PumpAndPoll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "add xinput pad 1\n");
  ASSERT_EQ(Brel::InputDeviceCount(), 3);
  EXPECT_EQ(Brel::InputDeviceUserIndex(2), 1);

  devices[3]->Button(SDL_CONTROLLER_BUTTON_A, true);
  PumpAndPoll();
  EXPECT_EQ(Brel::JoystickRecord(2).buttons[0], 1);
  devices[3]->Detach();
  PumpAndPoll();
  EXPECT_EQ(Brel::JoystickRecord(2).buttons[0], 0) << "an unplugged pad reads as a zeroed record";

  testing::internal::CaptureStdout();
  devices.push_back(VirtualDevice::Controller());
  PumpAndPoll();
  devices[4]->Button(SDL_CONTROLLER_BUTTON_X, true);
  PumpAndPoll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Brel::InputDeviceCount(), 3);
  EXPECT_EQ(Brel::JoystickRecord(2).buttons[2], 1) << "the pad came back at user index 1, in its old entry";
}

TEST_F(SdlInputTest, KeyEventsThroughTheMessagePumpReachTheTable) {
  CreateBackend();
  App::AddWindowEventObserver([](const vemra::platform::WindowEvent& event) {
    Brel::HandleInputWindowEvent(event);
    return false;
  });
  const auto push = [](Uint32 type, SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  };
  push(SDL_KEYDOWN, SDL_SCANCODE_X);
  push(SDL_KEYDOWN, SDL_SCANCODE_UP);
  push(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
  push(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
  ASSERT_TRUE(vemra::platform::Window::PostQuit());
  App::HostState state;
  App::RunMessagePump(*window, state);
  App::ClearWindowEventObservers();
  Brel::InputTickJob();
  EXPECT_TRUE(Brel::IsKeyboardKeyDown(0x2D));
  EXPECT_TRUE(Brel::IsKeyboardKeyDown(0xC8));
  EXPECT_FALSE(Brel::IsKeyboardKeyDown(0x2A));
}

}  // namespace
