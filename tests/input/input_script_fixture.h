#pragma once
// The input module over the fake backend, with a machine whose `torvan` table holds the input API.
#include <initializer_list>
#include <string>
#include <utility>

#include "input/script/input_api.h"
#include "input_fixture.h"
#include "support/script_vm.h"

namespace vemra::test {

class InputScriptTest : public InputModuleTest {
 protected:
  void SetUp() override {
    Sqrat::Table torvan(vm.get());
    Sqrat::RootTable(vm.get()).Bind("torvan", torvan);
    Torvan::RegisterInputAPI(torvan);
  }
  void TearDown() override {
    vm.Close();  // instances go before the module they read
    InputModuleTest::TearDown();
  }

  // The value of `expression` as a string, or "error: " and the error's text.
  std::string Eval(const std::string& expression) {
    const std::string result = vm.Eval<std::string>("\"\" + " + expression);
    return vm.LastError().empty() ? result : "error: " + vm.LastError();
  }
  // {expression, expected value} pairs.
  using Cases = std::initializer_list<std::pair<const char*, const char*>>;
  void Expect(Cases cases) {
    for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
  }
  void Run(const std::string& source) { ASSERT_EQ(vm.Run(source), "") << source; }

  vemra::testing::ScriptVm vm;
};

}  // namespace vemra::test
