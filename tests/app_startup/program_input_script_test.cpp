// Scripted devices through the real program: a pad and a plain joystick present from the start drive
// InputSingle and InputMulti as hardware would.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/program/program_run.h"

namespace App::testing {
namespace {

// Device 0 is the pad, device 1 the joystick (attached in that order, at step 0); both map their hat or
// d-pad to directions and their first stick to the analogue axes. At the sixth update it writes what it
// read: directions count the steps they were held, up as negative (held from step 3: -4 at step 6).
constexpr char kBootScript[] = R"(
local function Mapping(device) {
  local m = torvan.DeviceMapping();
  m.device = device;
  m.up = 524; m.right = 525; m.down = 526; m.left = 527;
  m.analog_x = 256; m.analog_y = 257;
  for (local k = 0; k < 12; k += 1) m["b" + k] = k;
  return m;
}
local pad = torvan.InputSingle();
local joy = torvan.InputSingle();
local both = torvan.InputMulti();
both.Append(pad);
both.Append(joy);
local pads = -1;
local steps = 0;
torvan.SetUpdateFunction(function() {
  steps += 1;
  // A device is assigned once the input module knows it: by the first update the devices present at
  // start-up have arrived.
  if (steps == 1) {
    pads = torvan.GetPadNum();
    pad.SetDeviceAssign(Mapping(0));
    joy.SetDeviceAssign(Mapping(1));
  }
  both.Update();
  if (steps != 6) return;
  local text = "devices=" + pads + " pad.ax=" + (pad.ax > 0.9) + " pad.b1=" + (pad.b1 > 0) +
               " joy.y=" + joy.y + " joy.b2=" + (joy.b2 > 0) + " both.y=" + both.y + " both.b1=" + (both.b1 > 0);
  local out = file("result.txt", "wb");
  foreach (c in text) out.writen(c, 'b');
  out.close();
  ExitGame();
});
)";

TEST(ProgramInputScriptTest, ScriptedPadAndJoystickDriveTheInputClasses) {
  GameFolder game;
  game.WritePackage("vemra.pak", {{"data/script/boot.nut", kBootScript}});
  std::ofstream(game.Path() / "input.txt") << "0 pad attach\n"
                                              "0 joy attach\n"
                                              "3 pad axis 0 32767\n"
                                              "3 pad button 1 down\n"
                                              "3 joy hat 0 up\n"
                                              "3 joy button 2 down\n";
  const ProgramResult result = game.Run({{"VEMRA_INPUT_SCRIPT", (game.Path() / "input.txt").string()}});
  ASSERT_TRUE(result.finished) << "the program did not end by itself";
  EXPECT_EQ(result.exitCode, 0) << result.standardError;
  EXPECT_EQ(game.ReadFile("result.txt"),
            "devices=2 pad.ax=true pad.b1=true joy.y=-4 joy.b2=true both.y=-4 both.b1=true")
      << game.ReadFile("vemra.log");
}

}  // namespace
}  // namespace App::testing
