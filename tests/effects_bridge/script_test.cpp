// The script table: its functions in order, argument counts and types, and ids as bit patterns.

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "host/script_api/value_classes.h"

namespace bridge_test {
namespace {

TEST_F(EffectBridge, TheTableHoldsItsFunctions) {
  Start();
  for (const char* name : {"LoadTexture", "LoadEffect", "Create", "CreateActor", "Clear", "SetCamera",
                           "SetUpdateMask", "Update", "ConnectCamera", "GetStats"})
    EXPECT_EQ(Evaluate("typeof torvan.effect." + std::string(name)), "function") << name;
  EXPECT_EQ(Evaluate("torvan.effect.Update() == null"), "true");
}

TEST_F(EffectBridge, WrongArgumentsRaiseScriptErrors) {
  Start({{"data/effect/a.eft", Drawn()}});
  ASSERT_EQ(RunMain("s <- torvan.graphics.CreateCommandSlot(\"fx\"); v <- torvan.Vector3(); "
                    "c <- torvan.Camera2D(); torvan.effect.LoadEffect(\"a.eft\", 1)"),
            "");
  struct Case {
    const char* call;
    const char* error;  // a part of the raised text
  };
  const Case cases[] = {
      {"LoadTexture(1)", "wrong number of parameters"},
      {"LoadEffect(\"a.eft\")", "wrong number of parameters"},
      {"LoadEffect(\"a.eft\", 1.5)",
       "effect.LoadEffect: id (argument 2): wrong type (integer expected, got float)"},
      {"Create(1, v, null, s, 0)", "wrong number of parameters"},
      {"Create(\"1\", v, null, s, 0, 1)", "id (argument 1)"},
      {"Create(1, [1, 2, 3], null, s, 0, 1)",
       "effect.Create: position (argument 2): wrong type (Vector3 or actor "
       "expected, got array)"},
      {"Create(1, c, null, s, 0, 1)", "position (argument 2)"},
      {"Create(1, v, 5, s, 0, 1)", "rotation (argument 3)"},
      {"Create(1, v, null, \"fx\", 0, 1)", "slot (argument 4)"},
      {"Create(1, v, null, s, 0.5, 1)", "order (argument 5)"},
      {"Create(1, v, null, s, 0, null)", "updateBits (argument 6)"},
      {"CreateActor(1, v)", "wrong number of parameters"},
      {"CreateActor(1, {}, 1)", "position (argument 2)"},
      {"Clear(1)", "wrong number of parameters"},
      {"SetCamera(v)", "effect.SetCamera: camera (argument 1)"},
      {"ConnectCamera()", "wrong number of parameters"},
      {"ConnectCamera(null)", "effect.ConnectCamera: camera (argument 1)"},
      {"SetUpdateMask(\"0\")", "mask (argument 1)"},
      {"Update(1)", "wrong number of parameters"},
  };
  for (const Case& c : cases) {
    const std::string error = RunMain(std::string("torvan.effect.") + c.call);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.call << ": " << error;
  }
  EXPECT_TRUE(api_->Effect().groups.empty());
  // The same calls with fitting arguments run.
  // A class built on Vector3 passes as a position and a rotation.
  EXPECT_EQ(RunMain("torvan.effect.Create(1, torvan.IndexVector3(), torvan.IndexVector3(), s, 0, 1)"), "");
  EXPECT_EQ(RunMain("torvan.effect.Create(1, v, v, s, 0, 1); torvan.effect.SetCamera(c); "
                    "torvan.effect.ConnectCamera(c); torvan.effect.Clear()"),
            "");
  EXPECT_EQ(api_->Effect().groups.size(), 2u);
}

TEST_F(EffectBridge, CreatePlacesTheGroupAtThePositionWithTheRotationInDegrees) {
  Start({{"data/effect/a.eft", Drawn()}});
  ASSERT_EQ(
      RunMain(
          "s <- torvan.graphics.CreateCommandSlot(\"fx\"); torvan.effect.LoadEffect(\"a.eft\", 0xF0000001);"
          "p <- torvan.Vector3(); p.x = 10; p.y = 20; p.z = 30;"
          "r <- torvan.Vector3(); r.z = 3.14159265 / 2;"
          "torvan.effect.Create(0xF0000001, p, r, s, 0, 1); p.x = 99"),
      "");
  ASSERT_EQ(api_->Effect().groups.size(), 1u);
  const Ov::cAttachmentRot& at = api_->Effect().groups[0]->attachment;
  EXPECT_FLOAT_EQ(at.offset.x, 10.0f);  // copied once
  EXPECT_FLOAT_EQ(at.offset.y, 20.0f);
  EXPECT_FLOAT_EQ(at.offset.z, 30.0f);
  EXPECT_NEAR(at.rotation.z, 90.0f, 1e-3f);
  EXPECT_FLOAT_EQ(at.rotation.x, 0.0f);
}

}  // namespace
}  // namespace bridge_test
