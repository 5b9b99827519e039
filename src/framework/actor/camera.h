#pragma once

// Cameras: Torvan::Camera and its two kinds, Camera2D (orthographic game field) and Camera3D
// (perspective). A camera connected to a command slot runs, each time the slot fires, before the
// drawables of later groups: it refreshes its matrices, becomes Brel::CurrentCamera and calls its
// listeners. Matrices are row-vector ones (a point p maps to p x M; world x view x projection).
//
// The screen size (W, H) is the device module's; the target size (Wt, Ht) is render_target_width and
// render_target_height when both are non-zero, else (W, H). Nothing is validated: degenerate
// properties give non-finite matrices. Game thread only.

#include <functional>
#include <memory>
#include <vector>

#include "host/math/matrix.h"
#include "host/math/rect.h"
#include "host/script_api/sq_matrix.h"
#include "render/primitives/camera.h"
#include "render/script/draw_command_slot.h"
#include "sqrat.h"

namespace Torvan {

class Camera : public Brel::ICamera, public Brel::RECTF, public std::enable_shared_from_this<Camera> {
 public:
  Camera();
  // Its slot connections are its own.
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  const Brel::MATRIX& GetViewMatrix() const override { return view_; }
  const Brel::MATRIX& GetProjectionMatrix() const override { return projection_; }
  const Brel::MATRIX& GetViewProjectionMatrix() const override { return viewProjection_; }

  virtual void UpdateViewMatrix() {}
  virtual void UpdateProjectionMatrix() {}
  virtual void UpdateViewProjectionMatrix() {}
  // Adds a connection at the back of group `order`; earlier ones stay (twice connected runs twice).
  virtual void ConnectRenderSlot(const DrawCommandRef& slot, int order);
  virtual Brel::MATRIX& CopyViewMatrix(Brel::MATRIX& out) const;
  virtual Brel::MATRIX& CopyProjectionMatrix(Brel::MATRIX& out) const;
  virtual Brel::MATRIX& CopyViewProjectionMatrix(Brel::MATRIX& out) const;
  virtual void ClearListeners();
  virtual void AddListener(std::function<void()> listener);

  // The render functor's body: update, become current, call the listeners in order.
  void OnRenderSlot();

  // Script getters: fill a Matrix instance with the stored matrix.
  void FillViewMatrix(SqMatrix& out) const { CopyViewMatrix(out); }
  void FillProjectionMatrix(SqMatrix& out) const { CopyProjectionMatrix(out); }
  void FillViewProjectionMatrix(SqMatrix& out) const { CopyViewProjectionMatrix(out); }

  int updateGroup = -1;  // held for scripts; the camera never reads it

 protected:
  // The screen size as floats.
  static float ScreenWidth();
  static float ScreenHeight();

  Brel::MATRIX viewProjection_;
  Brel::MATRIX view_;
  Brel::MATRIX projection_;
  std::vector<SlotConnection> connections_;  // ended with the camera, so no slot calls a destroyed one
  std::vector<std::function<void()>> listeners_;
};

class Camera2D : public Camera {
 public:
  // Looks at (0, 0)-(width, height), the whole screen.
  Camera2D();

  // view = translation(-left, -top, 0)
  void UpdateViewMatrix() override;
  // projection = scaling(width / (right - left), height / (bottom - top), 1)
  //   x scaling(2 / Wt, -2 / Ht, 1 / depth) x O x translation(-1, 1, 0.5), where O moves the picture by
  //   the offset: right and down on a render target, left and up on the screen.
  void UpdateProjectionMatrix() override;
  void UpdateViewProjectionMatrix() override;

  float x = 0, y = 0, cx = 0, cy = 0;  // held for scripts
  float offset_x = 0, offset_y = 0;
  float width, height;
  float depth;  // the larger screen side: z from -depth/2 to +depth/2 maps to 0..1
  float render_target_width = 0, render_target_height = 0;
  int groupLeft = 0, groupTop = 0, groupRight = 0, groupBottom = 0;  // held for scripts
};

class Camera3D : public Camera {
 public:
  // From the origin along +x with up (0, -1, 0), near 1, far 256, vertical field of view pi/4.
  Camera3D();

  // Left-handed look-at from the eye towards `at`.
  void UpdateViewMatrix() override;
  // Left-handed perspective (fov, width / height) x scaling(width / Wt, height / Ht, 1)
  //   x translation((width - Wt) / Wt, -(height - Ht) / Ht, 0) x translation(2 offset_x / W,
  //   -2 offset_y / H, 0): the picture in a width x height rectangle at the target's top-left corner.
  void UpdateProjectionMatrix() override;
  void UpdateViewProjectionMatrix() override;
  // The inverse view without its translation: the camera's rotation alone. Nothing is recomputed.
  Brel::MATRIX& GetBillboardMatrix(Brel::MATRIX& out) const;
  void FillBillboardMatrix(SqMatrix& out) const { GetBillboardMatrix(out); }

  float width, height;
  float render_target_width = 0, render_target_height = 0;
  float eye_x = 0, eye_y = 0, eye_z = 0;
  float at_x = 1, at_y = 0, at_z = 0;
  float up_x = 0, up_y = -1, up_z = 0;
  float z_near = 1.0f, z_far = 256.0f;
  float fov = 0.7853982f;
  float offset_x = 0, offset_y = 0;
};

// Binds Camera2D and Camera3D into `torvan`, in that order.
void RegisterCameraClasses(Sqrat::Table torvan);

}  // namespace Torvan
