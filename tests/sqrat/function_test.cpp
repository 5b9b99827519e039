// Script functions and scripts called from native code.
#include <gtest/gtest.h>

#include <string>

#include "support/script_vm.h"

namespace {

using vemra::testing::ScriptVm;

struct Point {
  int x = 0;
};

class FunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sqrat::RootTable root(vm.get());
    Sqrat::Class<Point> point(vm.get(), "Point");
    point.Var("x", &Point::x);
    root.Bind("Point", point);
    ASSERT_EQ(vm.Run("env <- { offset = 100 };"
                     "env.add <- function(a, b) { return offset + a + b; };"
                     "env.px <- function(p) { return p.x; };"
                     "env.fail <- function() { throw \"script failure\"; };"
                     "env.name <- function(s) { return s + \"!\"; };"),
              "");
    env = Sqrat::RootTable(vm.get()).GetSlot("env");
  }

  ScriptVm vm;
  Sqrat::Object env;
};

TEST_F(FunctionTest, EvaluateConvertsArgumentsAndResult) {
  Sqrat::Function add(env, "add");
  ASSERT_FALSE(add.IsNull());
  EXPECT_EQ(add.Evaluate<int>(1, 2.5f), 103);
  Point p;
  p.x = 7;
  EXPECT_EQ(Sqrat::Function(env, "px").Evaluate<int>(p), 7);
  EXPECT_EQ(Sqrat::Function(env, "name").Evaluate<std::string>("a"), "a!");
  EXPECT_TRUE(Sqrat::Function(env, "missing").IsNull());
  EXPECT_EQ(sq_gettop(vm.get()), 0);
}

TEST_F(FunctionTest, FailuresThrowWithTheScriptError) {
  Sqrat::Function add(env, "add");
  try {
    add.Execute(1);
    FAIL() << "no exception";
  } catch (const Sqrat::Exception& e) {
    EXPECT_EQ(e.Message(), "wrong number of parameters");
  }
  try {
    Sqrat::Function(env, "fail").Execute();
    FAIL() << "no exception";
  } catch (const Sqrat::Exception& e) {
    EXPECT_EQ(e.Message(), "script failure");
  }
  EXPECT_THROW(Sqrat::Function(env, "name").Evaluate<int>("a"), Sqrat::Exception);
  EXPECT_THROW(Sqrat::Function().Execute(), Sqrat::Exception);
  EXPECT_EQ(sq_gettop(vm.get()), 0);
}

TEST_F(FunctionTest, FunctionKeepsItsClosureAlive) {
  Sqrat::Function add(env, "add");
  ASSERT_EQ(vm.Run("delete env.add"), "");
  EXPECT_EQ(add.Evaluate<int>(0, 0), 100);
  Sqrat::Function copy = add;
  add.Release();
  EXPECT_TRUE(add.IsNull());
  EXPECT_EQ(copy.Evaluate<int>(1, 0), 101);
}

TEST_F(FunctionTest, ScriptCompilesAndRunsWithAChosenThis) {
  Sqrat::Script script(vm.get());
  script.Run();  // nothing held yet
  script.CompileString("total <- (\"offset\" in this) ? offset : -1;", "compiled");
  script.Run(env);
  EXPECT_EQ(vm.Eval<int>("env.total"), 100);
  script.Run();
  EXPECT_EQ(vm.Eval<int>("total"), -1);

  Sqrat::Script broken(vm.get());
  EXPECT_THROW(broken.CompileString("local = ;", "broken"), Sqrat::Exception);
  Sqrat::Script throwing(vm.get());
  throwing.CompileString("throw \"boom\";");
  try {
    throwing.Run();
    FAIL() << "no exception";
  } catch (const Sqrat::Exception& e) {
    EXPECT_EQ(e.Message(), "boom");
  }
  EXPECT_EQ(sq_gettop(vm.get()), 0);
}

}  // namespace
