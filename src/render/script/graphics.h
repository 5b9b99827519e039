#pragma once

// Torvan::Graphics: the drawing script API over the rendering layer. Process-wide state reached through
// State(), like the device module.
//
// It owns the composite and text built-in shaders (VS 0-3, PS 0-7 below), the work render targets of
// composite sprites with their pixel-space projections, the graphics render signal native drawers
// connect to, the drawing virtual machine whose render function sequences the command slots each
// frame, and the table `torvan.graphics` through which the main machine makes slots and compiles
// drawing scripts.
//
// Built-in shaders (vertex constants in BRCBuffer0, rows float4, positions as row vectors):
//   VS 0  matrix, mask-1 rectangle, colour; uv1 = (position.xy + mask1.xy) / mask1.zw
//   VS 1  as VS 0 with a mask-2 rectangle before the colour, and uv2 from it
//   VS 2  matrix, colour; vertex colour (channel mask) passed, colour as a second colour  (text)
//   VS 3  as VS 2 with two colours blended by texcoord.z (vertical gradient)
//   PS 0-2  one mask: where the two channels other than the key (r, g, b) are 0, rgb = key x mask 1
//   PS 3-5  two masks keyed by channel pairs (b/g, g/b, r/g): the first or the second mask
//   PS 6  text: alpha = dot(channel mask, texel); PS 7 the same as a distance field (edge, scale)
//
// Sections: module state, life cycle, passes, native drawers, script API.

#include "host/math/matrix.h"
#include "host/script/script_callback.h"
#include "render/device/gpu_shaders.h"
#include "render/device/gpu_textures.h"
#include "render/script/draw_command_slot.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "sqrat.h"

namespace Torvan::Graphics {

inline constexpr int kVertexShaders = 4;
inline constexpr int kPixelShaders = 8;
inline constexpr int kCompositeTargets = 4;

// A work target of composite sprites with the constant blocks of VS 0 (A) and VS 1 (B). Only the
// projection is written at set-up; composite sprites fill the rest before each use.
struct CompositeTarget {
  Brel::D3D11RenderTarget* target = nullptr;  // owned by the work-target list
  float width = 0;
  float height = 0;
  float blockA[24] = {};  // projection, mask-1 rectangle, colour
  float blockB[28] = {};  // projection, mask-1 rectangle, mask-2 rectangle, colour
};

struct RenderSignal;

struct Module {
  std::vector<std::shared_ptr<Brel::D3D11VertexShader>> vertexShaders;
  std::vector<std::shared_ptr<Brel::D3D11PixelShader>> pixelShaders;
  std::vector<std::shared_ptr<Brel::D3D11RenderTarget>> workTargets;
  std::array<CompositeTarget, kCompositeTargets> composite;
  std::mutex drawing;  // held by each pass for its whole body
  std::unique_ptr<RenderSignal> signal;
  ScriptCallback renderFunction;
  HSQUIRRELVM drawingVM = nullptr;
  HSQUIRRELVM mainVM = nullptr;
  Sqrat::Object torvan;
  Sqrat::Object drawingRoot;
  Sqrat::Object slotTable;
  std::unordered_map<std::string, std::shared_ptr<DrawCommandSlot>> slots{8};
};

Module& State();

// Life cycle. Initialize runs once the device module has its resources: shaders, work targets
// (256 and 512 square) recorded as composite targets 0 and 1, then CreateDrawingVM. Finalize tears it
// all down, the drawing machine included.
void Initialize(Sqrat::Table torvan);
void Finalize();
bool CreateDrawingVM(Sqrat::Table torvan);
// Fills composite record n (0-3) for `target`; a null target leaves the record as it is.
void SetCompositeTarget(Brel::D3D11RenderTarget* target, int n);

// Passes. Render: state cache reset, stencil cleared, render signal fired, then the render function;
// the function's failure leaves as a ScriptError (already reported by the machine) or, for a function
// that declares parameters, as a std::runtime_error. RenderFront: only when the drawing scripts define
// RenderFront; the same steps, every failure swallowed.
void Render();
void RenderFront();

// Native drawers.
std::shared_ptr<Brel::D3D11VertexShader> GetBuiltinVertexShader(int index);
std::shared_ptr<Brel::D3D11PixelShader> GetBuiltinPixelShader(int index);
// Connected ungrouped at the back of the render signal until Finalize.
void ConnectRenderFunction(std::function<void()> function);

// Script API (torvan.graphics): makes the slot `name`, replacing one of that name, and publishes it as
// graphics.slot[name] and as the drawing root's member `name`.
std::shared_ptr<DrawCommandSlot> CreateCommandSlot(const std::string& name);
// Keeps the drawing root's member `name` as the render function when it is a closure; otherwise none.
void SetRenderFunction(const std::string& name);

}  // namespace Torvan::Graphics
