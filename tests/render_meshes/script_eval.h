#pragma once

// The text of a script expression evaluated in the root table of a machine.

#include "render_graphics/graphics_fixture.h"

#include <string>

namespace meshes_test {

// `expression`.tostring(), or "(none)" when it gives no string.
inline std::string Evaluate(HSQUIRRELVM vm, const std::string& expression) {
  EXPECT_EQ(graphics_test::RunScript(vm, "::result <- (" + expression + ").tostring()"), "");
  const Sqrat::Object value = Sqrat::RootTable(vm).GetSlot("result");
  const SQChar* text = nullptr;
  value.Push();
  const bool isString = SQ_SUCCEEDED(sq_getstring(vm, -1, &text));
  sq_poptop(vm);
  return isString ? std::string(text) : "(none)";
}

}  // namespace meshes_test
