// The graphics module's passes, its drawing-machine natives and the composite sprite's choices, over
// the recording backend.

#include "support/render/graphics_fixture.h"

#include "host/script/script_vm.h"
#include "render/device/resource_factories.h"
#include "render/script/composite_sprite.h"
#include "render/script/graphics.h"

#include <cstring>
#include <stdexcept>

namespace graphics_test {
namespace {

namespace Module = Torvan::Graphics;

TEST_F(GraphicsModuleTest, RenderClearsTheStencilFiresTheSignalOnceAndCallsTheRenderFunction) {
  int fired = 0;
  Module::ConnectRenderFunction([&fired] { ++fired; });
  Module::Render();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Count("ClearDepthStencilView"), 1u);
  EXPECT_NE(LinesStartingWith("ClearDepthStencilView").at(0).find("flags=2 "), std::string::npos);

  ASSERT_EQ(RunDrawing("calls <- 0; function Draw() { ::calls += 1; SetBlend(2); }"), "");
  struct Case {
    const char* name;
    int calls;  // total so far
  };
  const Case cases[] = {{"Draw", 1}, {"calls", 1}, {"Missing", 1}, {"Draw", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Module::SetRenderFunction(c.name);
    Module::Render();
    EXPECT_EQ(RunDrawing("if (calls != " + std::to_string(c.calls) + ") throw calls;"), "");
  }
  EXPECT_EQ(fired, 5);
  EXPECT_EQ(Bound().pixelShader, nullptr) << "the pass ends with no shaders bound";
}

TEST_F(GraphicsModuleTest, RenderFunctionFailuresLeaveRender) {
  ASSERT_EQ(RunDrawing("function Takes(a) {} function Fails() { throw \"drawing failed\"; }"), "");
  Module::SetRenderFunction("Takes");
  EXPECT_THROW(Module::Render(), std::runtime_error);
  Module::SetRenderFunction("Fails");
  try {
    Module::Render();
    ADD_FAILURE() << "no exception";
  } catch (const Torvan::ScriptError& e) {
    EXPECT_STREQ(e.what(), "drawing failed");
  }
  // The drawing mutex was released on the way out.
  EXPECT_TRUE(Module::State().drawing.try_lock());
  Module::State().drawing.unlock();
}

TEST_F(GraphicsModuleTest, RenderFrontRunsOnlyWhenTheDrawingScriptsDefineIt) {
  int fired = 0;
  Module::ConnectRenderFunction([&fired] { ++fired; });
  Module::RenderFront();
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(Log().empty()) << "not even the stencil clear";

  ASSERT_EQ(RunDrawing("front <- 0; function RenderFront() { ::front += 1; throw \"ignored\"; }"), "");
  Module::RenderFront();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Count("ClearDepthStencilView"), 1u);
  EXPECT_EQ(RunDrawing("if (front != 1) throw front;"), "");
}

TEST_F(GraphicsModuleTest, DrawingNativesIgnoreArgumentsOfTheWrongTypeOrOutOfRange) {
  struct Case {
    const char* code;
    const char* call;  // the log line it issues, or null for none
  };
  const Case cases[] = {
      {"SetBlend(3);", "SetBlendState"},
      {"SetBlend(7);", nullptr},
      {"SetBlend(-1);", nullptr},
      {"SetBlend(\"2\");", nullptr},
      {"SetBlend();", nullptr},
      {"SetFilter(5);", "SetPSSampler 0"},
      {"SetFilter(6);", nullptr},
      {"SetFilter(1.0);", nullptr},
      {"SetCulling(2);", "SetRasterizerState"},
      {"SetCulling(3);", nullptr},
      {"SetZTest(true);", "SetDepthStencilState"},
      {"SetZWrite(1);", nullptr},
      {"DrawRect(0, 0, 8, 8, 1, 1, 1, 0.01);", "Draw 4 0"},
      {"DrawRect(0, 0, 8, 8, 1, 1, 1, 0);", nullptr},
      {"DrawRect(0, 0, 8, 8, 1, 1, 1, -1);", nullptr},
      {"DrawRect(0, 0, 8, 8, 1, 1, 1);", nullptr},
      {"DrawRect(0, 0, 8, \"8\", 1, 1, 1, 1);", nullptr},
      {"Clear();", "ClearRenderTargetView"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Gfx::ResetStateCache();
    set_.log->Clear();
    ASSERT_EQ(RunDrawing(c.code), "");
    if (c.call != nullptr) {
      EXPECT_EQ(Count(c.call), 1u);
    } else {
      EXPECT_TRUE(Log().empty()) << Log().front();
    }
  }
}

TEST_F(GraphicsModuleTest, GraphicsTableCallsCheckTheirArgumentCount) {
  for (const char* code : {"torvan.graphics.SetRenderFunction();", "torvan.graphics.CompileFile(\"a\", 1);",
                           "torvan.graphics.CreateCommandSlot(\"a\", \"b\");"}) {
    SCOPED_TRACE(code);
    EXPECT_NE(RunMain(code).find("wrong number of parameters"), std::string::npos);
  }
  EXPECT_EQ(RunMain("if (torvan.graphics.CompileFile(\"data/script/none.nut\")) throw 1;"), "");
}

TEST_F(GraphicsModuleTest, FinalizeEmptiesTheModuleAndLeavesInstancesInert) {
  ASSERT_EQ(RunMain("::kept <- torvan.graphics.CreateCommandSlot(\"main\");"), "");
  Module::Finalize();
  EXPECT_EQ(Module::State().drawingVM, nullptr);
  EXPECT_TRUE(Module::State().slots.empty());
  EXPECT_TRUE(Module::State().pixelShaders.empty());
  EXPECT_EQ(RunMain("kept.Execute(); kept.Show(false); if (torvan.graphics != null) throw 1;"), "");
  Module::Initialize(torvan_);  // for TearDown
}

TEST_F(GraphicsModuleTest, CompositeSpritesTakeTheFirstWorkTargetThatHoldsThem) {
  const auto source = Gfx::CreateRenderTarget(1024, 64);
  struct Case {
    float w, h;
    int index;
  };
  const Case cases[] = {{300, 200, 1}, {256, 256, 0}, {257, 1, 1}, {512, 512, 1}, {600, 10, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    Torvan::CompositeSprite sprite;
    sprite.SetTexture(source, 0.0f, 0.0f, c.w, c.h);
    EXPECT_EQ(sprite.targetIndex, c.index);
    set_.log->Clear();
    sprite.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
    EXPECT_EQ(Count("Draw 4 0"), c.index < 4 ? 2u : 0u);
  }
}

TEST_F(GraphicsModuleTest, CompositeSpritesCopyTheSourceRectangleAndSampleTheWorkTargetFromItsCorner) {
  const auto source = Gfx::CreateRenderTarget(64, 32);
  Torvan::CompositeSprite sprite;
  sprite.SetTexture(source, 16.0f, 8.0f, 32.0f, 16.0f);
  ASSERT_EQ(sprite.targetIndex, 0);
  const float render[20] = {0.5f, 0.5f,  0, 0.25f, 0.25f,      33.5f, 0.5f,  0, 49.0f / 64, 0.25f,
                            0.5f, 17.5f, 0, 0.25f, 25.0f / 32, 33.5f, 17.5f, 0, 49.0f / 64, 25.0f / 32};
  const float screen[20] = {0, 0,  0, 0, 0,       32, 0,  0, 0.125f, 0,
                            0, 16, 0, 0, 0.0625f, 32, 16, 0, 0.125f, 0.0625f};
  for (int i = 0; i < 20; ++i) {
    EXPECT_FLOAT_EQ(sprite.renderQuad[i], render[i]) << "render quad float " << i;
    EXPECT_FLOAT_EQ(sprite.Vertices()[i], screen[i]) << "screen quad float " << i;
  }
}

TEST_F(GraphicsModuleTest, CompositeRecordsProjectPixelsWithTheHalfPixelTerms) {
  const Module::CompositeTarget& record = Module::State().composite[1];
  EXPECT_EQ(record.width, 512);
  Brel::MATRIX projection;
  std::memcpy(projection.m, record.blockB, sizeof projection.m);
  const Brel::VECTOR3 at = Brel::Vec3TransformCoord({256, 128, 0.25f}, projection);
  EXPECT_FLOAT_EQ(at.x, 2 * 256.0f / 512 - 1 - 1.0f / 512);
  EXPECT_FLOAT_EQ(at.y, -2 * 128.0f / 512 + 1 + 1.5f / 512);
  EXPECT_FLOAT_EQ(at.z, 0.75f);
  EXPECT_EQ(Module::State().composite[2].width, 0) << "records 2 and 3 stay empty";
}

}  // namespace
}  // namespace graphics_test

namespace graphics_test {
namespace {

TEST(GraphicsWithoutDeviceTest, ScriptsFindTheApiAndNothingIsDrawn) {
  ASSERT_FALSE(Gfx::IsCreated());
  HSQUIRRELVM vm = Torvan::ScriptHost::CreateVM();
  Sqrat::Table torvan(vm);
  Sqrat::RootTable(vm).Bind("torvan", torvan);
  Torvan::Graphics::CreateDrawingVM(torvan);
  EXPECT_EQ(RunForError(vm, "::s <- torvan.graphics.CreateCommandSlot(\"main\"); s.Execute();"), "");
  EXPECT_EQ(RunForError(Torvan::Graphics::State().drawingVM,
                        "Clear(); SetBlend(1); SetFilter(2); SetCulling(1); SetZTest(true); SetZWrite(true);"
                        "DrawRect(0, 0, 8, 8, 1, 1, 1, 1); main.Execute();"),
            "");
  Brel::Sprite sprite;
  sprite.SetTexture(nullptr, 0, 0, 4, 4);
  sprite.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  Torvan::Graphics::Finalize();
  torvan = Sqrat::Table();
  sq_close(vm);
}

}  // namespace
}  // namespace graphics_test
