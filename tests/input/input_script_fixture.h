#pragma once
// The input module over the fake backend, with a machine whose `torvan` table holds the input API.
#include <string>

#include "input/script/input_api.h"
#include "input_fixture.h"
#include "sqrat/script_vm.h"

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

  ScriptVm vm;
};

}  // namespace vemra::test
