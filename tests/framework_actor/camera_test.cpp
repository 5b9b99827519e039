// Cameras: where their matrices put world points, when they recompute them, and how a camera becomes
// (and stops being) the one primitives draw with.

#include "framework/actor/camera.h"

#include "render/primitives/camera.h"
#include "render/script/draw_command_slot.h"
#include "render/script/graphics.h"
#include "support/render/graphics_fixture.h"

#include <cmath>
#include <numbers>

namespace graphics_test {
namespace {

// The device module's screen size as the cameras read it.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gfx::State().screenWidth = 1280;
    Gfx::State().screenHeight = 720;
  }
  void TearDown() override {
    Gfx::State().screenWidth = Gfx::State().screenHeight = 0;
    Brel::CurrentCamera = nullptr;
  }
};

Brel::VECTOR3 Clip(const Torvan::Camera& camera, Brel::VECTOR3 world) {
  return Brel::Vec3TransformCoord(world, camera.GetViewProjectionMatrix());
}

void ExpectNear(const Brel::VECTOR3& actual, const Brel::VECTOR3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST_F(CameraTest, Camera2DMapsItsWorldRectangleOntoTheScreenOrItsTarget) {
  struct Case {
    const char* name;
    void (*set)(Torvan::Camera2D&);
    Brel::VECTOR3 world, clip;
  };
  const Case cases[] = {
      {"default, top-left", [](Torvan::Camera2D&) {}, {0, 0, 0}, {-1, 1, 0.5f}},
      {"default, bottom-right, far", [](Torvan::Camera2D&) {}, {1280, 720, 640}, {1, -1, 1}},
      {"render target 640 x 360",
       [](Torvan::Camera2D& c) {
         c.width = c.right = c.render_target_width = 640;
         c.height = c.bottom = c.render_target_height = 360;
       },
       {640, 360, 0},
       {1, -1, 0.5f}},
      {"only one target size: the screen mapping",
       [](Torvan::Camera2D& c) {
         c.width = c.right = c.render_target_width = 640;
         c.height = c.bottom = 360;
       },
       {640, 360, 0},
       {0, 0, 0.5f}},
      {"scrolled",
       [](Torvan::Camera2D& c) { c.left = 100, c.right = 1380, c.top = -20, c.bottom = 700; },
       {100, -20, 0},
       {-1, 1, 0.5f}},
      {"offset on the screen moves left",
       [](Torvan::Camera2D& c) { c.offset_x = 10; },
       {0, 0, 0},
       {-1 - 20.0f / 1280, 1, 0.5f}},
      {"offset on a target moves right",
       [](Torvan::Camera2D& c) {
         c.width = c.right = c.render_target_width = 640;
         c.height = c.bottom = c.render_target_height = 360;
         c.offset_x = 10;
       },
       {0, 0, 0},
       {-1 + 20.0f / 640, 1, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Torvan::Camera2D camera;
    c.set(camera);
    camera.UpdateViewProjectionMatrix();
    ExpectNear(Clip(camera, c.world), c.clip);
  }
}

TEST_F(CameraTest, Camera3DLooksAlongXWithYDownAndShiftsByItsOffsetEverywhere) {
  Torvan::Camera3D camera;
  EXPECT_FLOAT_EQ(camera.fov, std::numbers::pi_v<float> / 4);
  const float yScale = 1 / std::tan(std::numbers::pi_v<float> / 8), xScale = yScale * 720 / 1280;
  const float r = 256.0f / 255;
  // World (10, -1, 2) is 10 ahead, 1 up (y grows downwards) and 2 to the right.
  ExpectNear(Clip(camera, {10, -1, 2}), {xScale * 2 / 10, yScale / 10, r * 9 / 10});

  for (float target : {0.0f, 640.0f}) {
    SCOPED_TRACE(target);
    Torvan::Camera3D shifted;
    shifted.render_target_width = shifted.width = target == 0 ? 1280 : target;
    shifted.render_target_height = shifted.height = target == 0 ? 720 : 360;
    shifted.UpdateViewProjectionMatrix();
    const Brel::VECTOR3 before = Clip(shifted, {10, 0, 0});
    shifted.offset_x = 10;
    shifted.UpdateViewProjectionMatrix();
    EXPECT_NEAR(Clip(shifted, {10, 0, 0}).x - before.x, 20.0f / 1280, 1e-6f);
  }
}

TEST_F(CameraTest, PropertiesChangeNoMatrixUntilTheNextUpdate) {
  Torvan::Camera2D camera;
  const Brel::MATRIX view = camera.GetViewMatrix();
  camera.left = 50;
  EXPECT_EQ(camera.GetViewMatrix().m[3][0], view.m[3][0]);
  camera.UpdateViewMatrix();
  EXPECT_EQ(camera.GetViewMatrix().m[3][0], -50);
}

TEST_F(CameraTest, BillboardIsTheInverseViewWithoutTranslation) {
  Torvan::Camera3D camera;
  camera.eye_x = 5, camera.eye_y = 2, camera.at_x = 5, camera.at_z = 9;
  camera.UpdateViewMatrix();
  Brel::MATRIX billboard;
  camera.GetBillboardMatrix(billboard);
  const Brel::MATRIX product = Brel::MatrixMultiply(billboard, camera.GetViewMatrix());
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_NEAR(product.m[row][column], row == column ? 1 : 0, 1e-5f);
  EXPECT_EQ(billboard.m[3][0], 0);
  EXPECT_EQ(billboard.m[3][2], 0);
}

TEST_F(CameraTest, ASlotFiringMakesTheCameraCurrentAndCallsItsListenersEachTime) {
  auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  std::vector<std::string> calls;
  {
    Torvan::Camera2D camera;
    camera.AddListener([&] { calls.push_back(Brel::CurrentCamera == &camera ? "current" : "not current"); });
    camera.AddListener([&] { calls.push_back("second"); });
    camera.ConnectRenderSlot({slot}, 0);
    camera.ConnectRenderSlot({slot}, 0);
    camera.left = 10;
    slot->Execute();
    EXPECT_EQ(calls, (std::vector<std::string>{"current", "second", "current", "second"}));
    EXPECT_EQ(camera.GetViewMatrix().m[3][0], -10) << "the firing updated the matrices";
    camera.ClearListeners();
  }
  EXPECT_EQ(Brel::CurrentCamera, nullptr) << "the destroyed camera is no longer current";
  EXPECT_EQ(slot->Size(), 0u);
  slot->Execute();
}

TEST_F(GraphicsModuleTest, CameraScriptClassesExposeTheirPropertiesAndMatrices) {
  Gfx::State().screenWidth = 1280;
  Gfx::State().screenHeight = 720;
  const std::string result = RunMain(R"(
    local c = torvan.Camera2D(1, 2);
    if (c.width != 1280 || c.depth != 1280 || c.right != 1280 || c.updateGroup != -1) throw "defaults";
    c.left = 640.0; c.updateGroup = 3;
    local m = torvan.Matrix();
    c.GetViewMatrix(m);
    local v = torvan.Vector3(); v.x = 640; m.Vec3Transform(v);
    if (v.x != 640) throw "the getter recomputed";
    c.UpdateViewMatrix();
    c.GetViewMatrix(m);
    v.x = 640; m.Vec3Transform(v);
    if (v.x != 0) throw "view " + v.x;
    local slot = torvan.graphics.CreateCommandSlot("main");
    c.ConnectRenderSlot(slot, 2);
    ::kept <- c;
    local d = torvan.Camera3D();
    if (d.z_far != 256 || d.at_x != 1 || d.up_y != -1) throw "3D defaults";
    d.GetBillboardMatrix(m);
    try { c.GetViewMatrix(1); throw "no error"; } catch (e) { if (e == "no error") throw e; }
  )");
  EXPECT_EQ(result, "");
  Torvan::Graphics::State().slots.at("main")->Execute();
  ASSERT_NE(Brel::CurrentCamera, nullptr);
  EXPECT_EQ(Brel::CurrentCamera->GetViewMatrix().m[3][0], -640);
}

}  // namespace
}  // namespace graphics_test
