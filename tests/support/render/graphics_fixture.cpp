#include "support/render/graphics_fixture.h"

#include "framework/actor/camera.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"
#include "render/primitives/camera.h"
#include "render/script/graphics.h"
#include "support/script_runner.h"

namespace graphics_test {

std::string RunForError(HSQUIRRELVM vm, const std::string& code) {
  using vemra::testing::ScriptRun;
  const ScriptRun run = vemra::testing::RunScript(vm, code, {.reportErrors = true});
  switch (run.outcome) {
    case ScriptRun::Outcome::kRan: return "";
    case ScriptRun::Outcome::kDidNotCompile: return "does not compile";
    case ScriptRun::Outcome::kRaised: break;
  }
  return "error: " + run.error;
}

void GraphicsModuleTest::SetUp() {
  RecordingModuleTest::SetUp();
  vm_ = Torvan::ScriptHost::CreateVM();
  torvan_ = Sqrat::Table(vm_);
  Sqrat::RootTable(vm_).Bind("torvan", torvan_);
  Torvan::RegisterValueClasses(torvan_);
  Torvan::Graphics::Initialize(torvan_);
  Torvan::RegisterCameraClasses(torvan_);
  Gfx::BeginFrame();
  set_.log->Clear();
}

void GraphicsModuleTest::TearDown() {
  Torvan::Graphics::Finalize();
  torvan_ = Sqrat::Table();
  sq_close(vm_);
  Brel::CurrentCamera = nullptr;
  RecordingModuleTest::TearDown();
}

std::string GraphicsModuleTest::RunDrawing(const std::string& code) {
  return RunForError(Torvan::Graphics::State().drawingVM, code);
}

}  // namespace graphics_test
