#pragma once

// The text of a script expression evaluated in the root table of a machine.

#include "support/script_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace meshes_test {

// `expression`.tostring(), or "(none)" when it gives no string.
inline std::string Evaluate(HSQUIRRELVM vm, const std::string& expression) {
  const SQInteger top = sq_gettop(vm);
  const vemra::testing::ScriptRun run = vemra::testing::RunScript(
      vm, "return (" + expression + ").tostring()", {.reportErrors = true, .keepResult = true});
  EXPECT_EQ(run.error, "") << expression;
  const SQChar* text = nullptr;
  const bool isString = run.Ran() && SQ_SUCCEEDED(sq_getstring(vm, -1, &text));
  const std::string value = isString ? std::string(text) : "(none)";
  sq_settop(vm, top);
  return value;
}

}  // namespace meshes_test
