#include "framework/actor/camera.h"

#include <algorithm>
#include <cmath>

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/device/d3d11_graphics.h"

namespace Torvan {

using Brel::MATRIX;

// ---- Camera ----

Camera::Camera()
    : viewProjection_(Brel::MatrixIdentity()),
      view_(Brel::MatrixIdentity()),
      projection_(Brel::MatrixIdentity()) {}

void Camera::ConnectRenderSlot(const DrawCommandRef& slot, int order) {
  const std::shared_ptr<DrawCommandSlot> target = slot.slot.lock();
  if (!target) return;
  connections_.push_back(target->Connect(order, DrawCallOf<&Camera::OnRenderSlot>(*this)));
}

MATRIX& Camera::CopyViewMatrix(MATRIX& out) const { return out = view_; }
MATRIX& Camera::CopyProjectionMatrix(MATRIX& out) const { return out = projection_; }
MATRIX& Camera::CopyViewProjectionMatrix(MATRIX& out) const { return out = viewProjection_; }
void Camera::ClearListeners() { listeners_.clear(); }
void Camera::AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

void Camera::OnRenderSlot() {
  UpdateViewProjectionMatrix();
  Brel::CurrentCamera = this;
  for (const auto& listener : listeners_) listener();
}

float Camera::ScreenWidth() { return float(Brel::D3D11Graphics::State().screenWidth); }
float Camera::ScreenHeight() { return float(Brel::D3D11Graphics::State().screenHeight); }

// ---- Camera2D ----

Camera2D::Camera2D()
    : width(ScreenWidth()), height(ScreenHeight()), depth(std::max(ScreenWidth(), ScreenHeight())) {
  left = top = 0;
  right = width;
  bottom = height;
  UpdateViewProjectionMatrix();
}

void Camera2D::UpdateViewMatrix() {
  view_ = Brel::MatrixTranslation(-left, -top, 0);
  viewProjection_ = Brel::MatrixMultiply(view_, projection_);
}

void Camera2D::UpdateProjectionMatrix() {
  const float screenW = ScreenWidth(), screenH = ScreenHeight();
  const bool onTarget = render_target_width != 0 && render_target_height != 0;
  const float targetW = onTarget ? render_target_width : screenW;
  const float targetH = onTarget ? render_target_height : screenH;
  const MATRIX s = Brel::MatrixScaling(width / (right - left), height / (bottom - top), 1);
  const MATRIX d = Brel::MatrixScaling(2 / targetW, -2 / targetH, 1 / depth);
  const MATRIX o = onTarget ? Brel::MatrixTranslation(2 * offset_x / render_target_width,
                                                      -2 * offset_y / render_target_height, 0)
                            : Brel::MatrixTranslation(-2 * offset_x / screenW, 2 * offset_y / screenH, 0);
  const MATRIX c = Brel::MatrixTranslation(-1, 1, 0.5f);
  projection_ = Brel::MatrixMultiply(Brel::MatrixMultiply(Brel::MatrixMultiply(s, d), o), c);
  viewProjection_ = Brel::MatrixMultiply(view_, projection_);
}

void Camera2D::UpdateViewProjectionMatrix() {
  UpdateViewMatrix();
  UpdateProjectionMatrix();
}

// ---- Camera3D ----

namespace {

struct Vec {
  float x, y, z;
};

Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector stays as it is.
Vec Normalize(Vec v) {
  const float length = std::sqrt(Dot(v, v));
  return length > 0 ? Vec{v.x / length, v.y / length, v.z / length} : v;
}

}  // namespace

Camera3D::Camera3D() : width(ScreenWidth()), height(ScreenHeight()) { UpdateViewProjectionMatrix(); }

void Camera3D::UpdateViewMatrix() {
  const Vec eye{eye_x, eye_y, eye_z};
  const Vec zAxis = Normalize(Sub({at_x, at_y, at_z}, eye));
  const Vec xAxis = Normalize(Cross({up_x, up_y, up_z}, zAxis));
  const Vec yAxis = Cross(zAxis, xAxis);
  view_ = MATRIX{{{xAxis.x, yAxis.x, zAxis.x, 0},
                  {xAxis.y, yAxis.y, zAxis.y, 0},
                  {xAxis.z, yAxis.z, zAxis.z, 0},
                  {-Dot(xAxis, eye), -Dot(yAxis, eye), -Dot(zAxis, eye), 1}}};
  viewProjection_ = Brel::MatrixMultiply(view_, projection_);
}

void Camera3D::UpdateProjectionMatrix() {
  const float screenW = ScreenWidth(), screenH = ScreenHeight();
  const bool onTarget = render_target_width != 0 && render_target_height != 0;
  const float targetW = onTarget ? render_target_width : screenW;
  const float targetH = onTarget ? render_target_height : screenH;
  const float yScale = std::cos(fov / 2) / std::sin(fov / 2);
  const float xScale = yScale / (width / height);
  const float r = z_far / (z_far - z_near);
  const MATRIX p{{{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, r, 1}, {0, 0, -r * z_near, 0}}};
  const MATRIX s = Brel::MatrixScaling(width / targetW, height / targetH, 1);
  const MATRIX t = Brel::MatrixTranslation((width - targetW) / targetW, -(height - targetH) / targetH, 0);
  const MATRIX o = Brel::MatrixTranslation(2 * offset_x / screenW, -2 * offset_y / screenH, 0);
  projection_ = Brel::MatrixMultiply(Brel::MatrixMultiply(Brel::MatrixMultiply(p, s), t), o);
  viewProjection_ = Brel::MatrixMultiply(view_, projection_);
}

void Camera3D::UpdateViewProjectionMatrix() {
  UpdateViewMatrix();
  UpdateProjectionMatrix();
}

MATRIX& Camera3D::GetBillboardMatrix(MATRIX& out) const {
  out = Brel::MatrixInverse(view_);
  out.m[3][0] = out.m[3][1] = out.m[3][2] = 0;
  return out;
}

// ---- Script classes ----

namespace {

template <class C, class Kind>
void BindCameraMethods(Kind& kind) {
  kind.Func("UpdateViewMatrix", &Camera::UpdateViewMatrix)
      .Func("UpdateProjectionMatrix", &Camera::UpdateProjectionMatrix)
      .Func("UpdateViewProjectionMatrix", &Camera::UpdateViewProjectionMatrix)
      .Func("ConnectRenderSlot", &Camera::ConnectRenderSlot)
      .Func("GetViewProjectionMatrix", &Camera::FillViewProjectionMatrix)
      .Func("GetViewMatrix", &Camera::FillViewMatrix)
      .Func("GetProjectionMatrix", &Camera::FillProjectionMatrix)
      .Var("offset_x", &C::offset_x)
      .Var("offset_y", &C::offset_y)
      .Var("left", &C::left)
      .Var("top", &C::top)
      .Var("right", &C::right)
      .Var("bottom", &C::bottom)
      .Var("width", &C::width)
      .Var("height", &C::height)
      .Var("render_target_width", &C::render_target_width)
      .Var("render_target_height", &C::render_target_height)
      .Var("updateGroup", &C::updateGroup);
}

}  // namespace

void RegisterCameraClasses(Sqrat::Table torvan) {
  HSQUIRRELVM vm = torvan.GetVM();
  Sqrat::Class<Camera2D, Sqrat::SharedPoolAllocator<Camera2D>> camera2D(vm, "Camera2D");
  BindCameraMethods<Camera2D>(camera2D);
  camera2D.Var("x", &Camera2D::x)
      .Var("y", &Camera2D::y)
      .Var("cx", &Camera2D::cx)
      .Var("cy", &Camera2D::cy)
      .Var("depth", &Camera2D::depth)
      .Var("groupLeft", &Camera2D::groupLeft)
      .Var("groupTop", &Camera2D::groupTop)
      .Var("groupRight", &Camera2D::groupRight)
      .Var("groupBottom", &Camera2D::groupBottom);
  torvan.Bind("Camera2D", camera2D);

  Sqrat::Class<Camera3D, Sqrat::SharedPoolAllocator<Camera3D>> camera3D(vm, "Camera3D");
  BindCameraMethods<Camera3D>(camera3D);
  camera3D.Func("GetBillboardMatrix", &Camera3D::FillBillboardMatrix)
      .Var("eye_x", &Camera3D::eye_x)
      .Var("eye_y", &Camera3D::eye_y)
      .Var("eye_z", &Camera3D::eye_z)
      .Var("at_x", &Camera3D::at_x)
      .Var("at_y", &Camera3D::at_y)
      .Var("at_z", &Camera3D::at_z)
      .Var("up_x", &Camera3D::up_x)
      .Var("up_y", &Camera3D::up_y)
      .Var("z_near", &Camera3D::z_near)
      .Var("z_far", &Camera3D::z_far)
      .Var("fov", &Camera3D::fov);
  torvan.Bind("Camera3D", camera3D);
}

}  // namespace Torvan
