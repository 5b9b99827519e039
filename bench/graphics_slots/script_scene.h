#pragma once

// A scene for the script-drawable benchmarks: a hidden 1280 x 720 GL window with the graphics module, a
// main machine holding `torvan`, and the slot "main" led by a Camera2D (order -1); the constructor then
// runs the caller's script in the main machine.

#include "hidden_window_graphics.h"
#include "framework/actor/camera.h"
#include "host/files/zlib_buffer.h"
#include "host/script/script_callback.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"
#include "render/primitives/camera.h"
#include "render/script/base64_text.h"
#include "render/script/graphics.h"

#include <memory>
#include <string>
#include <vector>

namespace bench_slots {

// Base64 text of a 4 x 4 opaque picture, as Texture.CreateFromBase64 takes it.
inline std::string SquareText() {
  std::vector<std::uint32_t> texels(16, 0xFF40C0FFu);
  std::vector<std::uint8_t> packed(256);
  const std::uint32_t size = Brel::ZCompress(texels.data(), 64, packed.data(), 256);
  return Torvan::EncodeBase64(packed.data(), size);
}

// A script making the table `sprites` of `count` sprites of `size` pixels on the 4 x 4 picture `tex`,
// spread over the screen with alpha 0.9 and connected to the slot "main" at order 0.
inline std::string ScatteredSpritesScript(int count, int size) {
  return "tex <- torvan.Texture()\n"
         "if (!tex.CreateFromBase64(\"" +
         SquareText() +
         "\", 4, 4)) throw \"no texture\"\n"
         "sprites <- []\n"
         "for (local i = 0; i < " +
         std::to_string(count) +
         "; i += 1) {\n"
         "  local s = torvan.Sprite()\n"
         "  s.Initialize(tex, 0, 0, 4, 4)\n"
         "  s.x = (i * 37) % 1270; s.y = (i * 53) % 710; s.alpha = 0.9\n"
         "  s.sx = s.sy = " +
         std::to_string(size / 4.0) +
         "\n"
         "  s.ConnectRenderSlot(torvan.graphics.slot.main, 0)\n"
         "  sprites.append(s)\n"
         "}\n";
}

// Runs `code` with the root table as `this`; false when it does not compile or raises.
inline bool RunScript(HSQUIRRELVM vm, const std::string& code) {
  if (SQ_FAILED(sq_compilebuffer(vm, code.data(), SQInteger(code.size()), "bench", SQTrue))) return false;
  HSQOBJECT closure;
  sq_getstackobj(vm, -1, &closure);
  sq_addref(vm, &closure);
  sq_poptop(vm);
  sq_pushroottable(vm);
  HSQOBJECT root;
  sq_getstackobj(vm, -1, &root);
  sq_poptop(vm);
  bool ok = true;
  try {
    Torvan::CallScriptClosure(vm, closure, root);
  } catch (const Torvan::ScriptError&) {
    ok = false;
  }
  sq_release(vm, &closure);
  return ok;
}

class ScriptScene {
 public:
  explicit ScriptScene(const std::string& script) {
    namespace Gfx = Brel::D3D11Graphics;
    window_ = CreateHiddenWindowGraphics(1280, 720);
    if (!window_) return;
    vm_ = Torvan::ScriptHost::CreateVM();
    Sqrat::Table torvan(vm_);
    Sqrat::RootTable(vm_).Bind("torvan", torvan);
    Torvan::RegisterValueClasses(torvan);
    Torvan::Graphics::Initialize(torvan);
    slot_ = Torvan::Graphics::CreateCommandSlot("main");
    camera_ = std::make_unique<Torvan::Camera2D>();
    camera_->ConnectRenderSlot({slot_}, -1);
    ready_ = RunScript(vm_, script);
  }
  ~ScriptScene() {
    camera_.reset();
    slot_.reset();
    if (vm_) {
      Torvan::Graphics::Finalize();
      sq_close(vm_);
    }
    Brel::CurrentCamera = nullptr;
    if (Brel::D3D11Graphics::IsCreated()) Brel::D3D11Graphics::Release();
  }
  ScriptScene(const ScriptScene&) = delete;
  ScriptScene& operator=(const ScriptScene&) = delete;

  bool Ready() const { return ready_; }
  Torvan::DrawCommandSlot& Slot() { return *slot_; }
  bool Run(const std::string& code) { return RunScript(vm_, code); }
  HSQUIRRELVM Vm() const { return vm_; }

 private:
  std::unique_ptr<vemra::platform::Window> window_;
  HSQUIRRELVM vm_ = nullptr;
  std::shared_ptr<Torvan::DrawCommandSlot> slot_;
  std::unique_ptr<Torvan::Camera2D> camera_;
  bool ready_ = false;
};

}  // namespace bench_slots
