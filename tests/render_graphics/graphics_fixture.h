#pragma once

// The graphics module over the recording backend, with a main machine holding `torvan` (value classes,
// graphics, cameras) and helpers that run script text in either machine.

#include "render_device/recording_module.h"

#include "framework/actor/camera.h"
#include "host/script/script_callback.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"
#include "render/primitives/camera.h"
#include "render/script/graphics.h"

#include <string>

namespace graphics_test {

namespace Graphics = Brel::D3D11Graphics;

// Compiles `code` in `vm` and runs it with the root table as `this`. Empty on success, else the error.
inline std::string RunScript(HSQUIRRELVM vm, const std::string& code) {
  const SQInteger top = sq_gettop(vm);
  if (SQ_FAILED(sq_compilebuffer(vm, code.data(), SQInteger(code.size()), "test", SQTrue))) {
    sq_settop(vm, top);
    return "does not compile";
  }
  HSQOBJECT closure;
  sq_getstackobj(vm, -1, &closure);
  sq_addref(vm, &closure);
  sq_settop(vm, top);
  sq_pushroottable(vm);
  HSQOBJECT root;
  sq_getstackobj(vm, -1, &root);
  sq_poptop(vm);
  std::string error;
  try {
    Torvan::CallScriptClosure(vm, closure, root);
  } catch (const Torvan::ScriptError& e) {
    error = e.what();
  }
  sq_release(vm, &closure);
  return error.empty() ? "" : "error: " + error;
}

class GraphicsModuleTest : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    vm_ = Torvan::ScriptHost::CreateVM();
    torvan_ = Sqrat::Table(vm_);
    Sqrat::RootTable(vm_).Bind("torvan", torvan_);
    Torvan::RegisterValueClasses(torvan_);
    Torvan::Graphics::Initialize(torvan_);
    Torvan::RegisterCameraClasses(torvan_);
    Graphics::BeginFrame();
    set_.log->Clear();
  }
  void TearDown() override {
    Torvan::Graphics::Finalize();
    torvan_ = Sqrat::Table();
    sq_close(vm_);
    Brel::CurrentCamera = nullptr;
    RecordingModuleTest::TearDown();
  }

  std::string RunMain(const std::string& code) { return RunScript(vm_, code); }
  std::string RunDrawing(const std::string& code) {
    return RunScript(Torvan::Graphics::State().drawingVM, code);
  }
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
