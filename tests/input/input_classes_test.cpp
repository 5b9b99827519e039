// The input script classes, driven through scripts over the fake backend's device tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "input/script/input_global.h"
#include "input/script/input_single.h"
#include "input_script_fixture.h"

namespace {

using vemra::platform::PadGamepad;

class InputClassesTest : public vemra::test::InputScriptTest {
 protected:
  // Starts the module and connects pads 0 .. count - 1.
  void StartWithPads(int count) {
    Start();
    for (int i = 0; i < count; ++i) fake.SetPad(i, PadGamepad{});
    Poll(2);
  }
  void Pad(int index, PadGamepad pad) {
    fake.SetPad(index, pad);
    Poll();
  }
};

TEST_F(InputClassesTest, DeviceMappingFieldsAndAliases) {
  Start();
  Run("m <- torvan.DeviceMapping()");
  Expect({{"m.device", "-2"},
          {"m.up", "-1"},
          {"m.analog_y", "-1"},
          {"m.rotate_y", "-1"},
          {"m.b0", "-1"},
          {"m.b11", "-1"},
          {"typeof m", "DeviceMapping"}});
  Run("m.rotate = 7; m.b5 = 3; m.rotate_x = 259; n <- clone m; n.b5 = 4");
  Expect({{"m.b11", "7"},
          {"m.axis_digital", "7"},
          {"m.axis_analog", "7"},
          {"m.b5", "3"},
          {"n.b5", "4"},
          {"m.rotate_x", "259"},
          {"m.b12", "error: the index 'b12' does not exist"}});
  Run("m.axis_analog = 9");
  Expect({{"m.rotate", "9"}});
}

TEST_F(InputClassesTest, InputStateKeysWithTwoSources) {
  StartWithPads(1);
  // Pause on Escape (DIK 1) or pad Start (button 4); key 3 on Z written above 255; bad keys and devices.
  Run("s <- torvan.InputState(); s.SetAssign(5, -1, 1); s.SetAssign(5, 0, 4); s.SetAssign(3, -1, 44 + 256);"
      "s.SetAssign(6, 1, 4); s.SetAssign(7, -3, 1); s.SetAssign(128, -1, 1); s.SetAssign(-1, -1, 1);");
  const auto step = [&] {
    Poll();
    Run("s.Update()");
  };
  Key(SDL_SCANCODE_ESCAPE, true);
  step();
  Pad(0, PadGamepad{vemra::platform::kPadStart});
  step();
  Key(SDL_SCANCODE_ESCAPE, false);
  Key(SDL_SCANCODE_Z, true);
  step();
  Expect({{"s.Get(5)", "3"},
          {"s.Get(3)", "1"},
          {"s.Get(6)", "0"},
          {"s.Get(7)", "0"},
          {"s.Get(128)", "0"},
          {"s.Get(-1)", "0"},
          {"s.Get(1000000)", "0"}});
  Pad(0, PadGamepad{});
  step();
  Expect({{"s.Get(5)", "0"}, {"s.Get(3)", "2"}});
  // Sources go, counters stay.
  Run("s.ClearAssign(); s.Get(3)");
  Expect({{"s.Get(3)", "2"}});
  step();
  Expect({{"s.Get(3)", "2"}});
}

TEST_F(InputClassesTest, InputGlobalMergesPadsAndKeyboard) {
  StartWithPads(2);
  Run("g <- torvan.InputGlobal(); g.s3 = 4; g.mx = 2; g.rotateRatioMouse = 0.5;");
  Expect({{"g.lastDevice", "-2"}, {"g.rotateRatio", "1"}, {"g.rotatePowerMax", "5"}, {"g.s3", "4"}});
  Key(SDL_SCANCODE_LEFT, true);
  Pad(1, PadGamepad{vemra::platform::kPadA});
  Run("g.Update(); g.Update()");
  Expect({{"g.x", "-2"},
          {"g.b0", "2"},
          {"g.lastDevice", "-1"},
          {"g.s3", "0"},
          {"g.mx", "0"},
          {"g.rotateRatioMouse", "0.5"}});
  Key(SDL_SCANCODE_LEFT, false);
  Poll();
  Run("g.Update()");
  Expect({{"g.x", "0"}, {"g.xr", "-2"}, {"g.b0", "3"}, {"g.lastDevice", "1"}});
  Run("g.Clear()");
  Expect({{"g.b0", "0"}, {"g.xr", "0"}});
}

TEST_F(InputClassesTest, InputGlobalStickDeadZone) {
  StartWithPads(1);
  Run("g <- torvan.InputGlobal()");
  // thumb values truncate to 0.25 / 0.1 / 0.5 / -0.15 of full scale; y is negated.
  struct Case {
    std::int16_t lx, ly;
    const char* expected;  // "ax ay"
  } cases[] = {
      {8192, -3277, "0 0"},       // power 0.27: centred
      {16384, -3277, "0.5 0"},    // past the power, ay below 0.2
      {16384, 4916, "0.5 0"},     // -0.15 is below 0.2 on its own axis
      {16384, 8192, "0.5 -0.25"}  // both kept
  };
  for (const Case& c : cases) {
    Pad(0, PadGamepad{0, 0, 0, c.lx, c.ly, 0, 0});
    Run("g.Update()");
    EXPECT_EQ(Eval("g.ax + \" \" + g.ay"), c.expected) << c.lx << "," << c.ly;
  }
}

TEST_F(InputClassesTest, InputGlobalSecondStickAndControllerCount) {
  StartWithPads(1);
  Torvan::InputGlobal global;
  EXPECT_EQ(global.ControllerCount(), 1);
  global.rotateRatio = 2.0f;
  Pad(0, PadGamepad{0, 0, 0, 0, 0, 16384, 3277});
  global.Update();
  EXPECT_FLOAT_EQ(global.rx, 1.0f);
  EXPECT_FLOAT_EQ(global.ry, 0.0f);  // 0.1 is inside the dead zone
}

TEST_F(InputClassesTest, InputGlobalWithoutControllersHoldsOnlyTheKeyboard) {
  Start();
  Poll();
  Torvan::InputGlobal global;
  EXPECT_EQ(global.ControllerCount(), 0);
  ASSERT_EQ(global.Members().size(), 1u);
  Key(SDL_SCANCODE_C, true);
  Poll();
  global.Update();
  EXPECT_EQ(global.b[2], 1);
  EXPECT_EQ(global.lastDevice, -1);
}

TEST_F(InputClassesTest, InputGlobalSetDeviceAssign) {
  StartWithPads(2);
  Run("g <- torvan.InputGlobal(); m <- torvan.DeviceMapping(); m.device = 0; m.b0 = 1;"
      "g.SetDeviceAssign(m)");
  // Both pads read B as b0 now; the keyboard keeps its cursor keys.
  Pad(1, PadGamepad{vemra::platform::kPadB});
  Key(SDL_SCANCODE_DOWN, true);
  Poll();
  Run("g.Update()");
  Expect({{"g.b0", "1"}, {"g.y", "1"}, {"m.device", "0"}});
  // A pad that arrived after construction is not the object's: a mapping for it changes nothing.
  fake.SetPad(2, PadGamepad{});
  Poll(2);
  Run("m.device = 2; m.b0 = 3; g.SetDeviceAssign(m); g.Update()");
  Expect({{"g.b0", "2"}, {"torvan.GetJoyNum()", "3"}});
  // Keyboard mapping: Z no longer b0, X is.
  Run("m = torvan.DeviceMapping(); m.device = -1; m.b0 = 45; m.down = 208; m.up = 200; g.SetDeviceAssign(m)");
  Key(SDL_SCANCODE_X, true);
  Pad(1, PadGamepad{});
  Run("g.Update()");
  Expect({{"g.b0", "1"}, {"g.lastDevice", "-1"}});
  Run("g.EnableMouse(true); g.EnableMouse(false)");
}

TEST_F(InputClassesTest, InputMultiOfKeyboardAndPad) {
  StartWithPads(1);
  Run("kb <- torvan.InputSingle(); pad <- torvan.InputSingle(); pad.SetDeviceAssignDefault(0);"
      "p <- torvan.InputMulti(); p.Append(kb); p.Append(pad);");
  Expect({{"p.GetLastDevice()", "-2"}});
  Key(SDL_SCANCODE_LEFT, true);
  Poll();
  Run("p.Update(); p.Update()");
  Pad(0, PadGamepad{0, 0, 0, 32767, 0, 0, 0});
  Run("p.Update()");
  Expect({{"p.x", "-3"},
          {"p.GetLastDevice()", "-1"},
          {"pad.x", "1"},
          {"kb.x", "-3"},
          {"p.ax", "-1"}});  // a tie keeps the earlier member
  // Lock reaches every appended device.
  Run("p.Lock(); p.Update()");
  Expect({{"p.x", "0"}, {"kb.x", "0"}, {"pad.x", "0"}});
  Key(SDL_SCANCODE_LEFT, false);
  Pad(0, PadGamepad{});
  Run("p.Update(); p.Update()");
  Key(SDL_SCANCODE_LEFT, true);
  Poll();
  Run("p.Update()");
  Expect({{"p.x", "-1"}});
  // Release leaves an empty merge.
  Run("p.Release(); p.Update()");
  Expect({{"p.x", "0"}, {"p.ax", "0"}, {"kb.x", "-1"}});
  // Clear reaches what is appended.
  Run("p.Append(kb); p.Update(); p.Clear()");
  Expect({{"kb.x", "0"}, {"p.x", "0"}, {"p.power", "0"}});
}

TEST_F(InputClassesTest, SingleDefaultsAndAssignments) {
  Start();
  Poll();
  Key(SDL_SCANCODE_Z, true);
  Key(SDL_SCANCODE_RIGHT, true);
  Poll();
  // A fresh InputSingle reads the keyboard; 0 without a pad, -2 and -5 read nothing.
  struct Case {
    const char* setup;
    const char* expected;  // "x b0"
  } cases[] = {{"", "1 1"},
               {"d.SetDeviceAssignDefault(0)", "0 0"},
               {"d.SetDeviceAssignDefault(-2)", "0 0"},
               {"d.SetDeviceAssignDefault(-5)", "0 0"},
               {"d.SetDeviceAssignDefault(-1)", "1 1"},
               {"local m = torvan.DeviceMapping(); m.device = -1; m.left = 203; m.right = 205; m.b0 = 44;"
                "d.SetDeviceAssign(m)",
                "1 1"},
               {"local m = torvan.DeviceMapping(); m.device = -1; m.b0 = 45; d.SetDeviceAssign(m)", "0 0"}};
  for (const Case& c : cases) {
    Run(std::string("d <- torvan.InputSingle();") + c.setup + "; d.Update()");
    EXPECT_EQ(Eval("d.x + \" \" + d.b0"), c.expected) << c.setup;
  }
  Run("d.Clear()");
  Expect({{"d.power", "0"}});
}

TEST_F(InputClassesTest, CountersWrittenAtTheEndsOfTheRangeStayThere) {
  Start();
  Key(SDL_SCANCODE_LEFT, true);
  Key(SDL_SCANCODE_UP, true);
  Key(SDL_SCANCODE_Z, true);
  Poll();
  // Held inputs count on from what the script wrote; the merge compares the full magnitudes.
  Run("lowest <- -2147483647 - 1; d <- torvan.InputSingle(); e <- torvan.InputSingle();"
      "p <- torvan.InputMulti(); p.Append(e); p.Append(d); k <- torvan.InputCommand(); k.SetDevice(p);"
      "d.x = lowest; d.y = lowest + 1; d.b0 = 2147483647; k.b1 = lowest; p.Update(); k.Update(1)");
  Expect({{"d.x", "-2147483648"},
          {"d.y", "-2147483648"},
          {"d.b0", "2147483647"},
          {"p.x", "-2147483648"},
          {"p.b0", "2147483647"},
          {"k.b1", "-2147483648"}});
  Key(SDL_SCANCODE_LEFT, false);
  Key(SDL_SCANCODE_RIGHT, true);
  Poll();
  Run("d.x = 2147483647; p.Update()");
  Expect({{"d.x", "2147483647"}, {"p.x", "2147483647"}});
}

TEST_F(InputClassesTest, AppendRefusesCyclesAndOtherValues) {
  Start();
  Poll();
  Key(SDL_SCANCODE_Z, true);
  Poll();
  Run("class MySingle extends torvan.InputSingle { function Twice() { return b0 * 2; } }"
      "class MyMulti extends torvan.InputMulti {}"
      "a <- torvan.InputMulti(); b <- MyMulti(); c <- torvan.InputMulti(); s <- MySingle();"
      "b.Append(s); a.Append(b); c.Append(a);"
      "a.Append(a); b.Append(a); b.Append(c);"
      "a.Append(1); a.Append(null); a.Append(torvan.DeviceMapping()); a.Append(torvan.InputState());");
  Run("c.Update()");
  Expect({{"c.b0", "1"}, {"a.b0", "1"}, {"s.Twice()", "2"}});
  // Every refusal above left the members as they were: one Update of c advances s once.
  Run("c.Update()");
  Expect({{"s.b0", "2"}, {"c.b0", "2"}});
}

TEST_F(InputClassesTest, ObjectsMadeNativelyServeScripts) {
  Start();
  Poll();
  std::shared_ptr<Torvan::InputSingle> node = Sqrat::SharedPoolAllocator<Torvan::InputSingle>::MakeShared();
  Sqrat::RootTable(vm.get()).SetValue("node", node);
  Key(SDL_SCANCODE_UP, true);
  Poll();
  Run("node.Update(); m <- torvan.InputMulti(); m.Append(node); m.Update()");
  EXPECT_EQ(node->y, -2);
  node.reset();
  Run("node = null; m.Update()");  // the InputMulti keeps it alive
  Expect({{"m.y", "-3"}});
}

TEST_F(InputClassesTest, BindingErrors) {
  Start();
  Run("g <- torvan.InputGlobal(); s <- torvan.InputState(); d <- torvan.InputSingle(); p <- "
      "torvan.InputMulti();"
      "k <- torvan.InputCommand()");
  Expect({{"s.Get()", "error: wrong number of parameters"},
          {"s.SetAssign(1, 2)", "error: wrong number of parameters"},
          {"d.Update(1)", "error: wrong number of parameters"},
          {"p.Append()", "error: wrong number of parameters"},
          {"k.Check()", "error: wrong number of parameters"},
          {"torvan.InputCommand.Register(\"236A\")", "error: wrong number of parameters"},
          {"torvan.InputState.Get(1)", "error: this function isn't static"},
          {"torvan.InputGlobal.Update()", "error: this function isn't static"},
          {"torvan.InputMulti.GetLastDevice()", "error: this function isn't static"},
          {"torvan.InputCommand.Update(1)", "error: this function isn't static"},
          {"s.Get(\"x\")", "error: wrong type (integer expected, got string)"},
          {"g.SetDeviceAssign(1)", "error: wrong type (DeviceMapping expected, got integer)"},
          {"typeof p", "InputMulti"},
          {"(k.Check(-1) + k.Check(1000) + k.Check(0x7fffffff))", "0"}});
}

}  // namespace
