// Script functions that need a window, a GPU or a sound device, run by vemra-headless, which has none:
// each is refused with a script error the game can catch, or does nothing; none ends the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program/game_role.h"

namespace App::testing {
namespace {

// Each call writes "<name> ok <result>" or "<name> refused"; then 30 frames with vertical sync asked for
// (nothing presents, so nothing may spin or stall), and the run ends itself.
constexpr char kDeviceRole[] = R"(
local function Try(name, call) {
  try {
    Event(name + " ok " + call());
  } catch (error) {
    Event(name + " refused");
  }
}
Try("SetWindowText", @() ::SetWindowText("headless"));
Try("SetWindowMode", @() ::SetWindowMode(1280, 720, true, true, false));
Try("IsFullScreen", @() ::IsFullScreen());
Try("GetResolution", function() { local modes = []; ::GetResolution(1280, modes); return modes.len(); });
Try("GetClipboardString", @() torvan.GetClipboardString());
Try("CreateCommandSlot", @() torvan.graphics.CreateCommandSlot("main"));
Try("Texture.Load", function() { local texture = torvan.Texture(); return texture.Load("data/none.png"); });
Try("Sprite", @() torvan.Sprite() != null);
Try("RenderTarget", @() torvan.RenderTarget() != null);
Try("Camera2D", @() torvan.Camera2D() != null);
Try("SoundPlayer", function() { local player = torvan.SoundPlayer(); player.Play(true); return player.Open("data/none.wav"); });
Try("StreamingSoundPlayer", function() { local player = torvan.StreamingSoundPlayer(); player.Play(); return true; });
Try("BeginIME", function() { torvan.BeginIME(); torvan.EndIME(); return true; });
torvan.SetUpdateFunction(function() {
  if (::GetCount() + 1 < 30) return;
  Event("done");
  ::ExitGame();
});
)";

TEST(HeadlessDevices, FunctionsThatNeedADeviceAreRefusedOrInert) {
  GameRole role(kDeviceRole);
  role.StartHeadless();
  ASSERT_EQ(role.WaitForEnd(), 0) << role.Log();
  const std::vector<std::string> names = {
      "SetWindowText",     "SetWindowMode",        "IsFullScreen", "GetResolution", "GetClipboardString",
      "CreateCommandSlot", "Texture.Load",         "Sprite",       "RenderTarget",  "Camera2D",
      "SoundPlayer",       "StreamingSoundPlayer", "BeginIME"};
  const std::vector<std::string>& events = role.Events();
  ASSERT_EQ(events.size(), names.size() + 1) << role.Log();
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(events[i].starts_with(names[i] + " ")) << events[i];
  EXPECT_EQ(events.back(), "done");
  EXPECT_EQ(events[2], "IsFullScreen ok false");
  EXPECT_EQ(events[3], "GetResolution ok 0");
}

}  // namespace
}  // namespace App::testing
