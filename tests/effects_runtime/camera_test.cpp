// The effects camera: its start-up view, the registry, view-projection and screen matrices, frustum
// tests, and mirroring a framework camera.

#include "effects/runtime/camera/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/camera/ov_camera.h"
#include "framework/actor/camera.h"
#include "render/device/d3d11_graphics.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
using Ov::Matrix;
using Ov::Vec3;

void ExpectMatrixNear(const Matrix& actual, const Brel::MATRIX& expected, float tolerance, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << what << " " << r << c;
}

void ExpectVecNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what = "") {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The view's axes are its columns.
Vec3 ViewUp(const Matrix& view) { return {view.m[0][1], view.m[1][1], view.m[2][1]}; }

TEST(EffectsCamera, StartsLookingAtTheOriginFromFiveHundred) {
  Ov::sCamera registry;
  Torvan::OvCamera camera(&registry);
  EXPECT_EQ(registry.currentCamera, &camera);
  EXPECT_EQ(camera.eye, Vec3(0, 0, 500));
  EXPECT_EQ(camera.target, Vec3(0, 0, 0));
  EXPECT_EQ(camera.fov, 60.0f);
  EXPECT_EQ(camera.near, 10.0f);
  EXPECT_EQ(camera.far, 10000.0f);
  EXPECT_EQ(camera.pausable, 0);
  EXPECT_EQ(camera.rangeDistance, 500.0f);
  ExpectVecNear(ViewUp(camera.view), {0, 1, 0}, 1e-6f, "up");
  ExpectVecNear(camera.getViewDir(), {0, 0, -1}, 1e-6f, "view direction");
  const float yScale = 1.0f / std::tan(30.0f * 0.0174532924f);
  EXPECT_NEAR(camera.projection.m[1][1], yScale, 1e-5f);
  EXPECT_NEAR(camera.projection.m[1][1] / camera.projection.m[0][0], 1920.0f / 1080.0f, 1e-5f);
  EXPECT_NEAR(camera.viewport.scale, 1.5f, 1e-6f);
  // The eye sits at the view's origin, and cameraWorld undoes the view.
  ExpectVecNear(Vec3(0, 0, 500).transform(camera.view), {0, 0, 0}, 1e-4f, "eye in view space");
  ExpectMatrixNear(camera.cameraWorld * camera.view, Matrix::Identity(), 1e-5f, "inverse");
  // Depth: near maps to 0, far to 1.
  const Matrix& viewProj = camera.getViewProj();
  EXPECT_NEAR(Brel::Vec3TransformCoord({0, 0, 490}, viewProj).z, 0.0f, 1e-5f);
  EXPECT_NEAR(Brel::Vec3TransformCoord({0, 0, -9500}, viewProj).z, 1.0f, 1e-5f);
}

TEST(EffectsCamera, UpFollowsRollAndFallsBackToWorldXAlongY) {
  Ov::sCamera registry;
  Torvan::OvCamera camera(&registry);
  camera.roll = 90.0f;
  camera.updateMatrices();
  ExpectVecNear(ViewUp(camera.view), {1, 0, 0}, 1e-6f, "rolled 90 degrees about (0, 0, -1)");

  camera.roll = 0.0f;
  camera.setLookAt({0, 300, 0}, {0, 0, 0}, 60, 10, 10000);  // straight down
  ExpectVecNear(ViewUp(camera.view), {1, 0, 0}, 1e-6f, "world x looking down");
  camera.setLookAt({0, 300, 3}, {0, 0, 0}, 60, 10, 10000);  // nearly down, outside the fallback
  ExpectVecNear(ViewUp(camera.view), {0, 0.01f, -1}, 1e-3f, "world y across the view");
  EXPECT_EQ(camera.previousEye, Vec3(0, 300, 0));

  camera.setLookAt({5, 5, 5}, {5, 5, 5}, 60, 10, 10000);
  EXPECT_EQ(camera.getViewDir(), Vec3(0, 1, 0));
}

TEST(EffectsCamera, CullsSpheresOutsideTheFrustum) {
  Ov::sCamera registry;
  Torvan::OvCamera camera(&registry);
  struct Case {
    const char* what;
    Vec3 centre;
    float radius;
    bool culled;
  };
  const Case cases[] = {
      {"small, at the centre of view", {0, 0, 0}, 1, false},
      {"behind the eye", {0, 0, 600}, 5, true},
      {"between the eye and near", {0, 0, 495}, 1, true},
      {"reaching past near", {0, 0, 495}, 6, false},
      {"beyond far", {0, 0, -9600}, 10, true},
      {"far off to the right", {5000, 0, 0}, 10, true},
      {"big enough to touch", {5000, 0, 0}, 4800, false},
      {"above", {0, 2000, 0}, 10, true},
  };
  for (const Case& c : cases) EXPECT_EQ(camera.cullSphere(c.centre, c.radius) != 0, c.culled) << c.what;
  EXPECT_EQ(camera.cullSphere({0, 0, 495}, 1), 1u);  // the near plane alone
  EXPECT_NE(camera.flags.load() & Ov::tCamera::kFrustumValid, 0u);

  // Moving the camera rebuilds the frustum on the next test.
  camera.setLookAt({0, 0, -500}, {0, 0, 0}, 60, 10, 10000);
  EXPECT_EQ(camera.flags.load() & Ov::tCamera::kFrustumValid, 0u);
  EXPECT_EQ(camera.cullSphere({0, 0, 600}, 5), 0u);
  EXPECT_NE(camera.cullSphere({0, 0, -600}, 5), 0u);
}

TEST(CameraRegistry, FindsCamerasByLayerMask) {
  Ov::sCamera registry;
  EXPECT_EQ(Ov::sCamera::Instance(), &registry);
  EXPECT_EQ(registry.findCamera(0), nullptr);
  Torvan::OvCamera camera(&registry);
  EXPECT_EQ(registry.findCamera(0), &camera);
  EXPECT_EQ(registry.findCamera(0x1), &camera);
  EXPECT_EQ(registry.findCamera(0x4), nullptr);

  Ov::tCamera second(&registry);  // layer 0 again: replaces the first, which is ended
  EXPECT_EQ(camera.state, Ov::Task::kEnding);
  EXPECT_EQ(registry.cameras.size(), 1u);
  EXPECT_EQ(registry.currentCamera, &second);
  registry.add(&camera, 2);
  registry.defaultLayer = 2;
  EXPECT_EQ(registry.findCamera(0x4), &camera);
  EXPECT_EQ(registry.findCamera(0x5), &second);
  EXPECT_EQ(registry.findCamera(0), &camera);

  registry.remove(&camera);  // the default layer and the current camera move to the first left
  EXPECT_EQ(registry.defaultLayer, 0u);
  registry.currentCamera = &second;
  registry.remove(&second);
  EXPECT_EQ(registry.currentCamera, nullptr);
  EXPECT_TRUE(registry.cameras.empty());
  ExpectMatrixNear(registry.getViewProj(false), Matrix::Identity(), 0.0f, "no current camera");
}

TEST(CameraRegistry, OutlivedByItsCamerasLetsThemGo) {
  auto registry = std::make_unique<Ov::sCamera>();
  Ov::tCamera camera(registry.get());
  registry.reset();
  EXPECT_EQ(Ov::sCamera::Instance(), nullptr);
  EXPECT_EQ(camera.state, Ov::Task::kEnding);
  // The camera's destructor finds no registry to leave: nothing to reach.
}

TEST(CameraRegistry, ScreenMatrixMapsPixels) {
  Ov::sCamera registry(Ov::ScreenSize::Of(0, 0));
  const Matrix& screen = registry.getViewProj(true);
  ExpectVecNear(Brel::Vec3TransformCoord({0, 0, 0}, screen), {-1, 1, 0}, 1e-6f, "top left");
  ExpectVecNear(Brel::Vec3TransformCoord({1920, 1080, 0.5f}, screen), {1, -1, 0.5f}, 1e-6f, "bottom right");

  registry.setScreenSize(Ov::ScreenSize::Of(1280, 720));
  ExpectVecNear(Brel::Vec3TransformCoord({1280, 720, 0}, registry.getViewProj(true)), {1, -1, 0}, 1e-6f,
                "resized");

  // Not screen: the current camera's view-projection.
  Torvan::OvCamera camera(&registry);
  ExpectMatrixNear(registry.getViewProj(false), camera.view * camera.projection, 1e-6f, "current camera");
}

// Framework cameras size their pictures by the device module's screen, which the fixture sets for its
// life.
class FrameworkCameraTest : public ::testing::Test {
 protected:
  struct Screen {
    Screen() { Gfx::State().screenWidth = 1280, Gfx::State().screenHeight = 720; }
    ~Screen() {
      Gfx::State().screenWidth = Gfx::State().screenHeight = 0;
      Brel::CurrentCamera = nullptr;
    }
  };

  static std::shared_ptr<Torvan::Camera3D> Camera() {
    auto camera = std::make_shared<Torvan::Camera3D>();
    camera->eye_x = 100, camera->eye_y = -50, camera->eye_z = 300;
    camera->at_x = 0, camera->at_y = 0, camera->at_z = 0;
    camera->z_near = 5, camera->z_far = 5000;
    return camera;
  }

  Screen screen_;
  Ov::sCamera registry_;
  Torvan::OvCamera effects_{&registry_};
};

TEST_F(FrameworkCameraTest, ConnectedCameraSharesItsViewProjection) {
  auto framework = Camera();
  effects_.connectCamera(*framework);
  const Matrix before = effects_.getViewProj();
  const Vec3 seenAtStartUp{300, 0, 0};
  EXPECT_EQ(effects_.cullSphere(seenAtStartUp, 1), 0u);
  ExpectMatrixNear(effects_.getViewProj(), before, 0.0f, "nothing copied before the camera renders");

  framework->OnRenderSlot();
  EXPECT_EQ(effects_.frameworkCamera.lock(), framework);
  ExpectMatrixNear(effects_.getViewProj(), framework->GetViewProjectionMatrix(), 1e-5f, "view-projection");
  // View space is mirrored in y and z, and cameraWorld follows the copied view.
  const Vec3 p{10, 20, 30};
  const Vec3 frameworkView = p.transform(framework->GetViewMatrix());
  ExpectVecNear(p.transform(effects_.view), {frameworkView.x, -frameworkView.y, -frameworkView.z}, 1e-3f,
                "mirror");
  ExpectMatrixNear(effects_.cameraWorld * effects_.view, Matrix::Identity(), 1e-4f, "cameraWorld");
  // The frustum follows the copied matrices: the framework camera's target is in view, and a point
  // the start-up view saw is not.
  EXPECT_EQ(effects_.cullSphere({0, 0, 0}, 1), 0u);
  EXPECT_NE(effects_.cullSphere(seenAtStartUp, 1), 0u);

  // Once the camera is gone the last matrices stay.
  framework->eye_x = -400;
  framework->OnRenderSlot();
  const Matrix last = effects_.getViewProj();
  framework.reset();
  EXPECT_TRUE(effects_.frameworkCamera.expired());
  ExpectMatrixNear(effects_.getViewProj(), last, 0.0f, "after the camera is gone");
}

TEST_F(FrameworkCameraTest, SetCameraOnlyRemembersIt) {
  auto framework = Camera();
  const Matrix before = effects_.getViewProj();
  effects_.setCamera(*framework);
  framework->OnRenderSlot();
  EXPECT_EQ(effects_.frameworkCamera.lock(), framework);
  ExpectMatrixNear(effects_.getViewProj(), before, 0.0f, "not connected");
}

TEST_F(FrameworkCameraTest, ACameraThatOutlivesTheEffectsCameraRendersAlone) {
  auto framework = Camera();
  {
    Torvan::OvCamera shortLived(&registry_);
    shortLived.connectCamera(*framework);
  }
  framework->OnRenderSlot();  // the listener finds the effects camera gone and does nothing
  EXPECT_TRUE(registry_.cameras.empty());
}

}  // namespace
