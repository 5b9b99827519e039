#include "input/script/input_functions.h"

#include <gtest/gtest.h>

#include <string>

#include "input_fixture.h"
#include "support/script_vm.h"

namespace {

using vemra::platform::PadGamepad;

class InputFunctionsTest : public vemra::test::InputModuleTest {
 protected:
  void SetUp() override {
    Sqrat::Table torvan(vm.get());
    Sqrat::RootTable(vm.get()).Bind("torvan", torvan);
    Torvan::RegisterInputFunctions(torvan);
  }
  std::string Eval(const std::string& expression) {
    const std::string result = vm.Eval<std::string>("\"\" + " + expression);
    return vm.LastError().empty() ? result : "error: " + vm.LastError();
  }

  vemra::testing::ScriptVm vm;
};

TEST_F(InputFunctionsTest, QueriesOverKeysAndControllers) {
  fake.AddJoystick("stick", 8);
  Start();
  // Two pads arrive: the second holds B and up on the d-pad and pulls the right trigger.
  fake.SetPad(0, PadGamepad{});
  fake.SetPad(1, PadGamepad{vemra::platform::kPadB | vemra::platform::kPadDpadUp, 0, 255, 0, 0, 0, 0});
  Key(SDL_SCANCODE_X, true);
  Key(SDL_SCANCODE_Z, true);
  Poll(2);
  const std::pair<std::string, std::string> cases[] = {
      {"torvan.IsKeyDown(44)", "true"},
      {"torvan.IsKeyDown(44 + 256)", "true"},
      {"torvan.IsKeyDown(46)", "false"},
      {"torvan.IsPushKey(44)", "false"},
      {"torvan.GetJoyNum()", "3"},
      {"torvan.GetPadNum()", "3"},
      {"torvan.IsActivePad(2)", "true"},
      {"torvan.IsActivePad(3)", "false"},
      {"torvan.IsActivePad(-1)", "false"},
      {"torvan.GetKeyboardState()", "44"},  // the lowest code held
      {"torvan.GetPadAxisState()", "261"},  // rz comes before the hat's 263
      {"torvan.GetJoyAxisState()", "261"},
      {"torvan.GetPadButtonState()", "520"},  // rz beyond 500 comes before the hat (524) and B (1)
      {"torvan.GetJoyButtonState()", "520"},
      {"torvan.IsKeyDown()", "error: wrong number of parameters"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
}

TEST_F(InputFunctionsTest, NothingHeldAndNoControllers) {
  Start();
  Poll();
  const std::pair<std::string, std::string> cases[] = {
      {"torvan.GetJoyNum()", "0"},          {"torvan.IsActivePad(0)", "false"},
      {"torvan.GetKeyboardState()", "-1"},  {"torvan.GetPadAxisState()", "-1"},
      {"torvan.GetPadButtonState()", "-1"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
}

}  // namespace
