// The value classes as scripts see them through the torvan table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/math/matrix.h"
#include "host/script_api/value_classes.h"
#include "support/script_vm.h"

namespace {

using vemra::testing::ScriptVm;

class ValueClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sqrat::Table torvan(vm.get());
    Torvan::RegisterValueClasses(torvan);
    Sqrat::RootTable(vm.get()).Bind("torvan", torvan);
    ASSERT_EQ(
        vm.Run(
            "v <- torvan.Vector3(); iv <- torvan.IndexVector3(); m <- torvan.Matrix(); r <- torvan.Rect();"),
        "");
  }

  // "x,y,z" of the vector expression (floats print with %g).
  std::string Components(const std::string& vector) {
    return vm.Eval<std::string>(vector + ".x + \",\" + " + vector + ".y + \",\" + " + vector + ".z");
  }

  ScriptVm vm;
};

TEST_F(ValueClassesTest, NewInstancesAreZeroAndIgnoreConstructorArguments) {
  EXPECT_EQ(vm.Eval<std::string>("typeof v"), "Vector3");
  EXPECT_EQ(vm.Eval<std::string>("typeof iv"), "IndexVector3");
  EXPECT_EQ(vm.Eval<std::string>("typeof m"), "Matrix");
  EXPECT_EQ(vm.Eval<std::string>("typeof r"), "Rect");
  ASSERT_EQ(vm.Run("a <- torvan.Vector3(1, 2, 3)"), "");
  EXPECT_EQ(Components("a"), "0,0,0");
  EXPECT_EQ(Components("iv"), "0,0,0");
  EXPECT_EQ(vm.Eval<int>("iv.index"), 0);
  EXPECT_EQ(vm.Eval<std::string>("r.left + \",\" + r.top + \",\" + r.right + \",\" + r.bottom"), "0,0,0,0");
}

TEST_F(ValueClassesTest, VectorArithmetic) {
  ASSERT_EQ(vm.Run("v.x = 1; v.y = 2; v.z = 3; iv.x = 10; iv.y = 20; iv.z = 30; iv.index = 4;"
                   "sum <- iv + iv; diff <- v - iv;"),
            "");
  EXPECT_EQ(Components("sum"), "20,40,60");
  EXPECT_EQ(vm.Eval<std::string>("typeof sum"), "Vector3");  // not an IndexVector3
  EXPECT_EQ(Components("diff"), "-9,-18,-27");
  EXPECT_EQ(Components("v"), "1,2,3");  // operands unchanged

  ASSERT_EQ(vm.Run("iv.Set(v); v.Mul(2)"), "");
  EXPECT_EQ(Components("iv"), "1,2,3");
  EXPECT_EQ(vm.Eval<int>("iv.index"), 4);
  EXPECT_EQ(Components("v"), "2,4,6");
  EXPECT_FLOAT_EQ(vm.Eval<float>("iv.Length()"), std::sqrt(14.0f));
  EXPECT_FLOAT_EQ(vm.Eval<float>("iv.LengthZXSq()"), 10.0f);
  ASSERT_EQ(vm.Run("v.x = 0; v.y = 1; v.z = 0;"), "");
  EXPECT_FLOAT_EQ(vm.Eval<float>("v.GetDegree()"), 90.0f);
  ASSERT_EQ(vm.Run("v.RotateByDegree(90)"), "");
  EXPECT_NEAR(vm.Eval<float>("v.x"), -1.0f, 1e-6f);
  EXPECT_NEAR(vm.Eval<float>("v.y"), 0.0f, 1e-6f);
}

TEST_F(ValueClassesTest, PropertiesConvertTheirValues) {
  ASSERT_EQ(vm.Run("v.x = 2; iv.index = 2.9; r.right = 640; r.bottom = true"), "");
  EXPECT_EQ(vm.Eval<std::string>("typeof v.x"), "float");
  EXPECT_EQ(vm.Eval<int>("iv.index"), 2);
  EXPECT_EQ(vm.Eval<float>("r.right"), 640.0f);
  EXPECT_EQ(vm.Eval<float>("r.bottom"), 1.0f);
  EXPECT_EQ(vm.Run("v.x = \"s\""), "wrong type (float expected, got string)");
  EXPECT_EQ(vm.Eval<float>("v.x"), 0.0f);
  EXPECT_EQ(vm.Run("r.Foo()"), "the index 'Foo' does not exist");
}

TEST_F(ValueClassesTest, MatrixOperations) {
  ASSERT_EQ(vm.Run("t <- torvan.Vector3(); m.Translate(1, 2, 3); m.GetTranslation(t)"), "");
  EXPECT_EQ(Components("t"), "0,0,0");  // the zero matrix stays zero

  ASSERT_EQ(vm.Run("m.SetIdentity(); m.Scale(2, 2, 2); m.Translate(1, 2, 3); m.GetTranslation(t)"), "");
  EXPECT_EQ(Components("t"), "1,2,3");
  ASSERT_EQ(vm.Run("p <- torvan.Vector3(); p.x = 1; p.y = 1; p.z = 1; m.Vec3Transform(p)"), "");
  EXPECT_EQ(Components("p"), "3,4,5");

  // Yaw by 90 degrees turns x into -z; the inverse turns it back.
  ASSERT_EQ(
      vm.Run("q <- torvan.Matrix(); q.SetRotation(0, 1.5707964, 0); p.x = 1; p.y = 0; p.z = 0;"
             "q.Vec3Transform(p); n <- torvan.Matrix(); n.Set(q); n.Inverse(); back <- torvan.Vector3();"
             "back.Set(p); n.Vec3Transform(back)"),
      "");
  EXPECT_NEAR(vm.Eval<float>("p.z"), -1.0f, 1e-6f);
  EXPECT_NEAR(vm.Eval<float>("back.x"), 1.0f, 1e-6f);
  EXPECT_NEAR(vm.Eval<float>("back.z"), 0.0f, 1e-6f);

  ASSERT_EQ(vm.Run("m.SetTranslation(5, 6, 7); m.Multiply(q); m.GetTranslation(t)"), "");
  EXPECT_NEAR(vm.Eval<float>("t.x"), 7.0f, 1e-5f);  // (5, 6, 7) turned by the yaw
  EXPECT_NEAR(vm.Eval<float>("t.z"), -5.0f, 1e-5f);
}

TEST_F(ValueClassesTest, ArgumentsMustBeOfTheirClass) {
  EXPECT_EQ(vm.Run("m.Set(v)"), "wrong type (Matrix expected, got Vector3)");
  EXPECT_EQ(vm.Run("m.Vec3Transform(m)"), "wrong type (Vector3 expected, got Matrix)");
  EXPECT_EQ(vm.Run("v.Set(null)"), "wrong type (Vector3 expected, got null)");
  EXPECT_EQ(vm.Run("v.Set(r)"), "wrong type (Vector3 expected, got Rect)");
  EXPECT_EQ(vm.Run("torvan.Vector3.Length.call(m)"), "wrong type (Vector3 expected, got Matrix)");
  EXPECT_EQ(vm.Run("v.Mul()"), "wrong number of parameters");
  EXPECT_EQ(vm.Run("torvan.Vector3.Normalize()"), "this function isn't static");
  // An IndexVector3 is a Vector3.
  EXPECT_EQ(vm.Run("m.SetIdentity(); m.Vec3Transform(iv); v.Set(iv)"), "");
}

float SumOf(const Brel::VECTOR3& v) { return v.x + v.y + v.z; }
void Fill(Brel::MATRIX* m) { m->m[3][0] = 9; }

TEST_F(ValueClassesTest, NativesTakeTheNativeBaseTypes) {
  Sqrat::RootTable(vm.get()).Func("SumOf", &SumOf).Func("Fill", &Fill);
  ASSERT_EQ(vm.Run("iv.x = 1; iv.y = 2; iv.z = 4; t <- torvan.Vector3()"), "");
  EXPECT_EQ(vm.Eval<float>("SumOf(iv)"), 7.0f);
  ASSERT_EQ(vm.Run("Fill(m); m.GetTranslation(t)"), "");
  EXPECT_EQ(vm.Eval<float>("t.x"), 9.0f);
  EXPECT_EQ(vm.Run("SumOf(m)"), "wrong type (instance expected, got Matrix)");
}

TEST_F(ValueClassesTest, RegisteringAgainKeepsExistingInstances) {
  ASSERT_EQ(vm.Run("v.x = 5"), "");
  Sqrat::Table torvan = Sqrat::RootTable(vm.get()).GetSlot("torvan");
  Torvan::RegisterValueClasses(torvan);
  EXPECT_EQ(vm.Eval<float>("v.x + torvan.Vector3().Length()"), 5.0f);
  EXPECT_TRUE(vm.Eval<bool>("v instanceof torvan.Vector3"));
}

}  // namespace
