#pragma once

// The graphics module over the recording backend, with a main machine holding `torvan` (value classes,
// graphics, cameras) and helpers that run script text in either machine.

#include "support/render/recording_module.h"

#include <sqrat.h>

#include <string>

namespace graphics_test {

namespace Gfx = Brel::D3D11Graphics;

// Runs `code` in `vm` as the engine runs scripts, errors reported to the machine's handlers. Empty when
// it ran to its end, else "does not compile" or "error: " and the error's text.
std::string RunForError(HSQUIRRELVM vm, const std::string& code);

class GraphicsModuleTest : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string RunMain(const std::string& code) { return RunForError(vm_, code); }
  std::string RunDrawing(const std::string& code);
  // The native object of the main machine's root-table member `name` (null, with a failure, if none).
  template <class T>
  T* Native(const char* name) {
    const SQInteger top = sq_gettop(vm_);
    sq_pushroottable(vm_);
    sq_pushstring(vm_, name, -1);
    T* native = nullptr;
    if (SQ_SUCCEEDED(sq_get(vm_, -2))) Sqrat::ClassType<T>::Native(vm_, -1, native);
    sq_settop(vm_, top);
    EXPECT_NE(native, nullptr) << name;
    return native;
  }
  // How many log lines start with `prefix`.
  size_t Count(const std::string& prefix) const { return LinesStartingWith(prefix).size(); }

  HSQUIRRELVM vm_ = nullptr;
  Sqrat::Table torvan_;
};

}  // namespace graphics_test
