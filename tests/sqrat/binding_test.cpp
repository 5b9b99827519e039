// The binding conventions, checked through scripts run against a small bound class hierarchy.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "sqstdblob.h"
#include "support/script_vm.h"

namespace {

using vemra::testing::ScriptVm;

struct Widget {
  int count = 0;
  float scale = 0.0f;
  bool flag = false;
  std::string label;
  const int serial = 42;
  int slots[3] = {};

  int Add(int a, int b) { return a + b + count; }
  float Half(float f) const { return f / 2; }
  bool Truth(bool b) const { return b; }
  std::string Text(const char* text) const { return std::string("<") + text + ">"; }
  unsigned Unsigned(unsigned value) const { return value; }
  int GetCount() const { return count; }
  void SetCount(int c) { count = c * 10; }
  void Fail() { throw std::runtime_error("native failure"); }
  int Broken() const { throw std::runtime_error("getter failure"); }
  Widget Copy() const { return *this; }
};

struct Gadget : Widget {
  int extra = 7;
  int Extra() const { return extra + count; }
  int WidgetCount(const Widget& w) const { return w.count; }
};

struct Other {
  int value = 5;
  int Get() const { return value; }
  int ReadWidget(Widget& w) const { return w.count; }
  bool IsNull(Widget* w) const { return w == nullptr; }
};

int Sum3(int a, int b, int c) { return a + b + c; }

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HSQUIRRELVM v = vm.get();
    Sqrat::RootTable root(v);
    Sqrat::Class<Widget> widget(v, "Widget");
    widget.Func("Add", &Widget::Add)
        .Func("Half", &Widget::Half)
        .Func("Truth", &Widget::Truth)
        .Func("Text", &Widget::Text)
        .Func("Unsigned", &Widget::Unsigned)
        .Func("Fail", &Widget::Fail)
        .Func("Copy", &Widget::Copy)
        .Var("count", &Widget::count)
        .Var("scale", &Widget::scale)
        .Var("flag", &Widget::flag)
        .Var("label", &Widget::label)
        .Var("serial", &Widget::serial)
        .Var("s0", &Widget::slots, 0)
        .Var("s2", &Widget::slots, 2)
        .Prop("tenfold", &Widget::GetCount, &Widget::SetCount)
        .Prop("broken", &Widget::Broken);
    root.Bind("Widget", widget);
    Sqrat::DerivedClass<Gadget, Widget> gadget(v, "Gadget");
    gadget.Func("Extra", &Gadget::Extra)
        .Func("WidgetCount", &Gadget::WidgetCount)
        .Var("extra", &Gadget::extra);
    root.Bind("Gadget", gadget);
    Sqrat::Class<Other> other(v, "Other");
    other.Func("Get", &Other::Get).Func("ReadWidget", &Other::ReadWidget).Func("IsNull", &Other::IsNull);
    root.Bind("Other", other);
    root.Func("Sum3", &Sum3);
    ASSERT_EQ(vm.Run("w <- Widget(); g <- Gadget(); o <- Other();"), "");
  }

  ScriptVm vm;
};

TEST_F(BindingTest, ArgumentCountMustMatchExactly) {
  for (const char* call : {"w.Add(1)", "w.Add(1, 2, 3)", "Sum3(1, 2)", "Sum3(1, 2, 3, 4)", "w.Fail(1)"})
    EXPECT_EQ(vm.Run(call), "wrong number of parameters") << call;
  EXPECT_EQ(vm.Eval<int>("Sum3(1, 2, 3)"), 6);
  // The count is checked before any conversion.
  EXPECT_EQ(vm.Run("w.Add(\"a\", 1, 2)"), "wrong number of parameters");
}

TEST_F(BindingTest, TypeErrorTexts) {
  ASSERT_EQ(vm.Run("class Odd { function _typeof() { return 5; } } odd <- Odd();"), "");
  const struct {
    const char* call;
    const char* error;
  } cases[] = {
      {"w.Add(\"a\", 1)", "wrong type (integer expected, got string)"},
      {"w.Add(1, null)", "wrong type (integer expected, got null)"},
      {"w.Add([], {})", "wrong type (integer expected, got array)"},
      {"w.Half({})", "wrong type (float expected, got table)"},
      {"w.Half(Sum3)", "wrong type (float expected, got function)"},
      {"w.Half(o)", "wrong type (float expected, got Other)"},
      {"w.Half(odd)", "wrong type (float expected, got unknown)"},
      {"w.count = \"x\"", "wrong type (integer expected, got string)"},
      {"w.scale = \"x\"", "wrong type (float expected, got string)"},
      {"o.ReadWidget(5)", "wrong type (Widget expected, got integer)"},
      {"o.ReadWidget(null)", "wrong type (Widget expected, got null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(vm.Run(c.call), c.error) << c.call;
}

TEST_F(BindingTest, ArgumentConversions) {
  EXPECT_EQ(vm.Eval<int>("w.Add(2.9, -1.9)"), 1);  // truncated toward zero
  EXPECT_EQ(vm.Eval<int>("w.Add(true, false)"), 1);
  EXPECT_EQ(vm.Eval<float>("w.Half(3)"), 1.5f);
  EXPECT_EQ(vm.Eval<float>("w.Half(true)"), 0.5f);
  EXPECT_EQ(vm.Eval<bool>("w.Truth(null)"), false);
  EXPECT_EQ(vm.Eval<bool>("w.Truth(0.0)"), false);
  EXPECT_EQ(vm.Eval<bool>("w.Truth(\"\")"), true);
  EXPECT_EQ(vm.Eval<bool>("w.Truth([])"), true);
  EXPECT_EQ(vm.Eval<std::string>("w.Text(12)"), "<12>");
  EXPECT_EQ(vm.Eval<std::string>("w.Text(1.5)"), "<1.5>");
  EXPECT_EQ(vm.Eval<std::string>("w.Text(null)"), "<(null : 0x(nil))>");
  // A const char* argument and a result string end at the first zero byte.
  EXPECT_EQ(vm.Eval<std::string>("w.Text(\"a\\x00\" + \"b\")"), "<a>");
  EXPECT_EQ(vm.Eval<int>("w.Unsigned(-1)"), -1);
}

TEST_F(BindingTest, MethodNeedsAnInstance) {
  EXPECT_EQ(vm.Run("Widget.Add(1, 2)"), "this function isn't static");
  EXPECT_EQ(vm.Run("local f = w.Add; f(1, 2)"), "this function isn't static");
  // An instance made without its constructor holds no object.
  EXPECT_EQ(vm.Run("Widget.instance().Add(1, 2)"), "this function isn't static");
}

TEST_F(BindingTest, MethodOnInstanceOfAnotherClassIsATypeError) {
  EXPECT_EQ(vm.Run("Widget.Add.call(o, 1, 2)"), "wrong type (Widget expected, got Other)");
  EXPECT_EQ(vm.Run("Gadget.Extra.call(w)"), "wrong type (Gadget expected, got Widget)");
  EXPECT_EQ(vm.Run("o.ReadWidget(o)"), "wrong type (Widget expected, got Other)");
  EXPECT_EQ(vm.Run("w.count = 3; Other.Get.call(w)"), "wrong type (Other expected, got Widget)");
  // A standard-library instance carries a type tag of its own; it is not taken for a bound class.
  sq_pushroottable(vm.get());
  sqstd_register_bloblib(vm.get());
  sq_poptop(vm.get());
  EXPECT_EQ(vm.Run("o.ReadWidget(blob(4))"), "wrong type (Widget expected, got blob)");
  EXPECT_EQ(vm.Run("Widget.Add.call(blob(4), 1, 2)"), "wrong type (Widget expected, got blob)");
  // Pointer parameters also take null.
  EXPECT_TRUE(vm.Eval<bool>("o.IsNull(null)"));
  EXPECT_FALSE(vm.Eval<bool>("o.IsNull(g)"));
}

TEST_F(BindingTest, PropertiesConvertAndStore) {
  ASSERT_EQ(vm.Run("w.count = 2.7; w.scale = 3; w.flag = 1; w.label = 25"), "");
  EXPECT_EQ(vm.Eval<int>("w.count"), 2);
  EXPECT_EQ(vm.Eval<std::string>("typeof w.count"), "integer");
  EXPECT_EQ(vm.Eval<float>("w.scale"), 3.0f);
  EXPECT_EQ(vm.Eval<std::string>("typeof w.scale"), "float");
  EXPECT_TRUE(vm.Eval<bool>("w.flag"));
  EXPECT_EQ(vm.Eval<std::string>("w.label"), "25");
  ASSERT_EQ(vm.Run("w.tenfold = 4"), "");
  EXPECT_EQ(vm.Eval<int>("w.tenfold"), 40);

  // A failed conversion stores 0 before the error is raised.
  ASSERT_EQ(vm.Run("w.scale = 2.5"), "");
  EXPECT_EQ(vm.Run("w.scale = \"x\""), "wrong type (float expected, got string)");
  EXPECT_EQ(vm.Eval<float>("w.scale"), 0.0f);

  EXPECT_EQ(vm.Run("w.nothing"), "the index 'nothing' does not exist");
  EXPECT_EQ(vm.Run("w.nothing = 1"), "the index 'nothing' does not exist");
  EXPECT_EQ(vm.Eval<int>("w.serial"), 42);
  EXPECT_EQ(vm.Run("w.serial = 1"), "the index 'serial' does not exist");
  EXPECT_EQ(vm.Run("w.count += 5; if (w.count != 45) throw \"compound \" + w.count"), "");
}

TEST_F(BindingTest, ArrayElementsAsProperties) {
  ASSERT_EQ(vm.Run("w.s0 = 4; w.s2 = 9.8; g.s2 = 5"), "");
  EXPECT_EQ(vm.Eval<int>("w.s0 * 100 + w.s2"), 409);
  EXPECT_EQ(vm.Eval<int>("g.s2"), 5);  // inherited by the derived class
  EXPECT_EQ(vm.Run("w.s1"), "the index 's1' does not exist");
  EXPECT_EQ(vm.Run("w.s0 = \"x\""), "wrong type (integer expected, got string)");
  EXPECT_EQ(vm.Eval<int>("w.s0"), 0);
}

TEST_F(BindingTest, PropertyTablesTakeScriptAccessors) {
  ASSERT_EQ(vm.Run("Widget.__getTable.doubled <- function() { return this.count * 2; };"
                   "Widget.__setTable.doubled <- function(v) { this.count = v / 2; };"
                   "w.doubled = 10"),
            "");
  EXPECT_EQ(vm.Eval<int>("w.count"), 5);
  EXPECT_EQ(vm.Eval<int>("w.doubled"), 10);
  // The bound accessors are closures that work on their own as well.
  EXPECT_EQ(vm.Eval<int>("Widget.__getTable.count.call(w)"), 5);
  EXPECT_EQ(vm.Run("Widget.__setTable.count.call(w, 1, 2)"), "wrong number of parameters");
  EXPECT_EQ(vm.Run("Widget.__getTable.count.call(o)"), "wrong type (Widget expected, got Other)");
}

// Properties reach their native fields and accessors without the metamethods' own call; what scripts
// see around that path stays as the metamethods made it.
TEST_F(BindingTest, PropertyPathEdges) {
  // A script subclass's field of the same name hides the bound property; the other properties and the
  // native object stay.
  ASSERT_EQ(vm.Run("class Sub extends Widget { count = 100; } s <- Sub(); s.count = 5; s.tenfold = 4"), "");
  EXPECT_EQ(vm.Eval<int>("s.count"), 5);
  EXPECT_EQ(vm.Eval<int>("s.tenfold"), 40);
  // Through `this` and by bare name in a script method of a subclass (a bare name is read through the
  // property, but only members and root slots take a bare-name store).
  ASSERT_EQ(
      vm.Run("class Bumper extends Widget { function Bump() { this.count += 2; this.scale = count * 0.5;"
             " return this.scale + tenfold; } function Store() { scale = 2.0; } } b <- Bumper();"
             " b.count = 1"),
      "");
  EXPECT_EQ(vm.Eval<float>("b.Bump()"), 4.5f);
  EXPECT_EQ(vm.Eval<float>("b.scale"), 1.5f);
  EXPECT_EQ(vm.Run("b.Store()"), "the index 'scale' does not exist");
  // A getter's error reaches the script, and a try catches it.
  EXPECT_EQ(vm.Run("w.broken"), "getter failure");
  EXPECT_EQ(vm.Eval<std::string>(
                "(function() { try { return w.broken; } catch (e) { return \"caught \" + e; } })()"),
            "caught getter failure");
  // An instance without its native object (made without constructor) raises as every method does.
  ASSERT_EQ(vm.Run("e <- Widget.instance()"), "");
  EXPECT_EQ(vm.Run("e.count"), "this function isn't static");
  EXPECT_EQ(vm.Run("e.scale = 1.5"), "this function isn't static");
  EXPECT_EQ(vm.Run("e.tenfold"), "this function isn't static");
  // Properties are no members: raw access does not find them.
  EXPECT_EQ(vm.Run("w.rawget(\"count\")"), "the index doesn't exist");
  EXPECT_FALSE(vm.Eval<bool>("w.rawin(\"count\")"));
  // A getter that throws null counts as no such member.
  ASSERT_EQ(vm.Run("Widget.__getTable.ghost <- function() { throw null; }"), "");
  EXPECT_EQ(vm.Run("w.ghost"), "the index 'ghost' does not exist");
  // Stores of other types into a number field convert (or fail) as before.
  ASSERT_EQ(vm.Run("w.count = true; w.scale = 7"), "");
  EXPECT_EQ(vm.Eval<int>("w.count"), 1);
  EXPECT_EQ(vm.Eval<std::string>("typeof w.scale"), "float");
  EXPECT_EQ(vm.Run("w.count = null"), "wrong type (integer expected, got null)");
}

TEST_F(BindingTest, DerivedClassInheritsMembersAndAddsItsOwn) {
  ASSERT_EQ(vm.Run("g.count = 3; g.extra = 10"), "");
  EXPECT_EQ(vm.Eval<int>("g.Add(1, 1)"), 5);
  EXPECT_EQ(vm.Eval<int>("g.Extra()"), 13);
  EXPECT_EQ(vm.Eval<int>("o.ReadWidget(g)"), 3);
  EXPECT_EQ(vm.Eval<int>("g.WidgetCount(g)"), 3);
  EXPECT_TRUE(vm.Eval<bool>("g instanceof Widget"));
  // The derived class has its own property tables.
  EXPECT_EQ(vm.Run("w.extra"), "the index 'extra' does not exist");
  EXPECT_EQ(vm.Eval<std::string>("typeof g"), "Gadget");
  EXPECT_EQ(vm.Eval<std::string>("typeof w"), "Widget");
  // A script class may extend a bound one.
  ASSERT_EQ(
      vm.Run(
          "class Mine extends Gadget { function Twice() { return Extra() * 2; } } m <- Mine(); m.extra = 1"),
      "");
  EXPECT_EQ(vm.Eval<int>("m.Twice()"), 2);
}

TEST_F(BindingTest, ConstructorIgnoresArgumentsAndCloneCopies) {
  EXPECT_EQ(vm.Eval<int>("Widget(1, 2, 3).count"), 0);
  ASSERT_EQ(vm.Run("w.count = 9; c <- clone w; c.count = 1"), "");
  EXPECT_EQ(vm.Eval<int>("w.count"), 9);
  EXPECT_EQ(vm.Eval<int>("c.count"), 1);
  // A metamethod is no member: a script cannot call _cloned by hand.
  ASSERT_EQ(vm.Run("e <- Widget.instance(); e._cloned(o)"), "the index '_cloned' does not exist");
  EXPECT_EQ(vm.Run("e.Add(1, 2)"), "this function isn't static");
  // A second constructor call leaves the object alone.
  ASSERT_EQ(vm.Run("w.constructor()"), "");
  EXPECT_EQ(vm.Eval<int>("w.count"), 9);
}

TEST_F(BindingTest, WeakrefAndNativeExceptions) {
  EXPECT_TRUE(vm.Eval<bool>("w.weakref().ref() == w"));
  EXPECT_EQ(vm.Run("w.Fail()"), "native failure");
}

TEST_F(BindingTest, ThreadsOfAMachineShareItsClasses) {
  ASSERT_EQ(vm.Run("w.count = 8; co <- newthread(function() { return w.Copy(); }); copied <- co.call();"),
            "");
  EXPECT_EQ(vm.Eval<std::string>("typeof copied"), "Widget");
  EXPECT_EQ(vm.Eval<int>("copied.count"), 8);
}

enum class Mode { kOff = 0, kOn = 3 };
Mode Flip(Mode m) { return m == Mode::kOn ? Mode::kOff : Mode::kOn; }
int Sum7(int a, int b, int c, int d, float e, bool f, Mode g) {
  return a + b + c + d + static_cast<int>(e) + (f ? 100 : 0) + static_cast<int>(g) * 1000;
}
int CountOf(Widget w) { return w.count; }
int Lengths(std::string_view a, const std::string& b) { return static_cast<int>(a.size() * 10 + b.size()); }
Sqrat::Function g_callback;
int Relay(int x) { return g_callback.Evaluate<int>(x) + 1; }

// Calls the interpreter makes without a native frame: the same conversions, errors and results as
// through the frame, including a native that calls back into the machine.
TEST_F(BindingTest, FramelessCallsMatchFramedOnes) {
  Sqrat::RootTable root(vm.get());
  root.Func("Flip", &Flip).Func("Sum7", &Sum7).Func("CountOf", &CountOf).Func("Relay", &Relay);
  root.Func("Lengths", &Lengths);
  // Strings keep every byte; other values take their string form.
  EXPECT_EQ(vm.Eval<int>("Lengths(\"a\\x00\" + \"b\", \"cd\")"), 32);
  EXPECT_EQ(vm.Eval<int>("Lengths(1, 2.5)"), 13);
  EXPECT_EQ(vm.Eval<int>("Flip(0)"), 3);
  EXPECT_EQ(vm.Eval<int>("Sum7(1, 2, 3, 4, 5.9, [], 3)"), 3115);
  EXPECT_EQ(vm.Eval<int>("Sum7(1, 2, 3, 4, true, null, 0)"), 11);
  EXPECT_EQ(vm.Run("Sum7(1, 2, 3, 4, \"5\", true, 0)"), "wrong type (float expected, got string)");
  EXPECT_EQ(vm.Run("Sum7(1, 2, 3, 4, 5, true)"), "wrong number of parameters");
  ASSERT_EQ(vm.Run("w.count = 6"), "");
  EXPECT_EQ(vm.Eval<int>("CountOf(w) + CountOf(g)"), 6);
  EXPECT_EQ(vm.Run("CountOf(Widget.instance())"), "wrong type (Widget expected, got Widget)");
  // A script subclass of a bound class is `this` of the bound methods.
  ASSERT_EQ(vm.Run("class Mine extends Widget {} m <- Mine(); m.count = 2"), "");
  EXPECT_EQ(vm.Eval<int>("m.Add(1, 1) + o.ReadWidget(m)"), 6);
  // A native's exception is the call's error, caught where the call was made.
  EXPECT_EQ(vm.Eval<std::string>("(function() { local r = \"none\"; try { w.Fail(); } catch (e) { r = e; } "
                                 "return r; })()"),
            "native failure");
  // A native calling a script function whose recursion grows the stack.
  ASSERT_EQ(vm.Run("function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1); }"), "");
  g_callback = Sqrat::Function(root, "deep");
  EXPECT_EQ(vm.Eval<std::string>("(function() { local k = \"k\" + 1; return k + Relay(3000); })()"),
            "k13001");
  g_callback = Sqrat::Function();
}

SQInteger RawSum(HSQUIRRELVM vm) {
  const int a = Sqrat::Var<int>(vm, 2).value;
  const float b = Sqrat::Var<float>(vm, 3).value;
  if (Sqrat::Error::Occurred(vm)) return Sqrat::Error::Of(vm).Raise(vm);
  sq_pushfloat(vm, static_cast<float>(a) + b);
  return 1;
}

TEST_F(BindingTest, RawFunctionsReadTheStackWithVar) {
  Sqrat::RootTable(vm.get()).SquirrelFunc("RawSum", &RawSum);
  EXPECT_EQ(vm.Eval<float>("RawSum(2, 0.5)"), 2.5f);
  EXPECT_EQ(vm.Run("RawSum(\"x\", [])"), "wrong type (integer expected, got string)");
  EXPECT_FALSE(Sqrat::Error::Occurred(vm.get()));
  EXPECT_EQ(vm.Eval<float>("RawSum(1, 1)"), 2.0f);
}

TEST(BindingMachines, ClassNotBoundInAMachinePushesNull) {
  const void* closedState = nullptr;
  {
    ScriptVm first, other;
    Sqrat::Class<Widget> widget(first.get(), "Widget");
    closedState = Sqrat::StateKey(first.get());
    EXPECT_NE(Sqrat::ClassRegistry::Get().Find(closedState, Sqrat::kTypeId<Widget>), nullptr);
    Sqrat::PushVar(first.get(), Widget{});
    EXPECT_EQ(sq_gettype(first.get(), -1), OT_INSTANCE);
    sq_poptop(first.get());
    // Registration is per machine.
    Sqrat::PushVar(other.get(), Widget{});
    EXPECT_EQ(sq_gettype(other.get(), -1), OT_NULL);
  }
  // The record of the closed machine is gone, so a new machine at the same addresses finds nothing.
  EXPECT_EQ(Sqrat::ClassRegistry::Get().Find(closedState, Sqrat::kTypeId<Widget>), nullptr);
  ScriptVm second;
  Sqrat::PushVar(second.get(), Widget{});
  EXPECT_EQ(sq_gettype(second.get(), -1), OT_NULL);
  Widget native;
  Sqrat::PushVar(second.get(), &native);
  EXPECT_EQ(sq_gettype(second.get(), -1), OT_NULL);
}

TEST(BindingMachines, PushedValuesAreCopiesOrReferences) {
  ScriptVm vm;
  Sqrat::RootTable root(vm.get());
  Sqrat::Class<Widget> widget(vm.get(), "Widget");
  widget.Var("count", &Widget::count);
  Widget native;
  native.count = 4;
  root.SetValue("copy", native).SetValue("ref", &native);
  ASSERT_EQ(vm.Run("copy.count = 5; ref.count = 6"), "");
  EXPECT_EQ(native.count, 6);
  EXPECT_EQ(vm.Eval<int>("copy.count"), 5);
  // Registering again reuses the class and keeps existing instances working.
  Sqrat::Class<Widget> again(vm.get(), "Widget");
  EXPECT_EQ(again.GetObject()._unVal.pClass, widget.GetObject()._unVal.pClass);
  EXPECT_EQ(vm.Eval<int>("ref.count"), 6);
}

// ---- shared ownership ---------------------------------------------------------------------------

struct Shared {
  static inline int alive = 0;
  int id = 0;
  Shared() { ++alive; }
  Shared(const Shared& other) : id(other.id) { ++alive; }
  ~Shared() { --alive; }
  int Id() const { return id; }
};

std::shared_ptr<Shared> g_held;
std::shared_ptr<Shared> Held() { return g_held; }
int UseCount() { return static_cast<int>(g_held.use_count()); }

class SharedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Shared::alive = 0;
    g_held = std::allocate_shared<Shared>(Brel::TPoolAllocator<Shared>());
    g_held->id = 11;
    Sqrat::RootTable root(vm.get());
    Sqrat::Class<Shared, Sqrat::SharedPoolAllocator<Shared>> shared(vm.get(), "Shared");
    shared.Func("Id", &Shared::Id).Var("id", &Shared::id);
    root.Bind("Shared", shared);
    root.Func("Held", &Held).Func("UseCount", &UseCount);
  }
  void TearDown() override { g_held.reset(); }

  ScriptVm vm;
};

TEST_F(SharedTest, TwoPushesShareOneObject) {
  ASSERT_EQ(vm.Run("a <- Held(); b <- Held(); a.id = 12"), "");
  EXPECT_EQ(vm.Eval<int>("b.id"), 12);
  EXPECT_EQ(g_held->id, 12);
  EXPECT_EQ(g_held.use_count(), 3);
  // Dropping one instance keeps the object for the other.
  ASSERT_EQ(vm.Run("a = null"), "");
  EXPECT_EQ(g_held.use_count(), 2);
  g_held.reset();
  EXPECT_EQ(Shared::alive, 1);
  EXPECT_EQ(vm.Eval<int>("b.Id()"), 12);
  ASSERT_EQ(vm.Run("b = null"), "");
  EXPECT_EQ(Shared::alive, 0);
}

TEST_F(SharedTest, ScriptMadeObjectsDieWithTheirInstance) {
  ASSERT_EQ(vm.Run("s <- Shared(); t <- clone s; t.id = 3"), "");
  EXPECT_EQ(Shared::alive, 2);         // the engine's and the script's
  EXPECT_EQ(vm.Eval<int>("s.id"), 3);  // clone shares
  ASSERT_EQ(vm.Run("s = null"), "");
  EXPECT_EQ(Shared::alive, 2);
  ASSERT_EQ(vm.Run("t = null"), "");
  EXPECT_EQ(Shared::alive, 1);
}

TEST_F(SharedTest, CloseReleasesInstancesInCycles) {
  ASSERT_EQ(vm.Run("s <- Shared(); cycle <- {}; cycle.self <- cycle; cycle.obj <- Shared(); h <- Held()"),
            "");
  EXPECT_EQ(Shared::alive, 3);
  EXPECT_EQ(g_held.use_count(), 2);
  vm.Close();
  EXPECT_EQ(Shared::alive, 1);
  EXPECT_EQ(g_held.use_count(), 1);
}

TEST_F(SharedTest, PlainPointerPushesDoNotOwn) {
  Sqrat::RootTable(vm.get()).SetValue("plain", g_held.get());
  EXPECT_EQ(g_held.use_count(), 1);
  EXPECT_EQ(vm.Eval<int>("plain.Id()"), 11);
  ASSERT_EQ(vm.Run("copied <- clone plain; copied.id = 1"), "");  // a clone of a reference is a copy
  EXPECT_EQ(g_held->id, 11);
  ASSERT_EQ(vm.Run("plain = null; copied = null"), "");
  EXPECT_EQ(Shared::alive, 1);
  EXPECT_EQ(g_held.use_count(), 1);
}

TEST_F(SharedTest, NativeSeesTheOwner) {
  ASSERT_EQ(vm.Run("a <- Held()"), "");
  sq_pushroottable(vm.get());
  sq_pushstring(vm.get(), "a", -1);
  sq_get(vm.get(), -2);
  std::shared_ptr<Shared> owner = Sqrat::Var<std::shared_ptr<Shared>>(vm.get(), -1).value;
  sq_pop(vm.get(), 2);
  EXPECT_EQ(owner, g_held);
}

TEST_F(SharedTest, MadeSharedObjectsServeScripts) {
  std::shared_ptr<Shared> made = Sqrat::SharedPoolAllocator<Shared>::MakeShared();
  made->id = 31;
  Sqrat::RootTable(vm.get()).SetValue("made", made);
  EXPECT_EQ(made.use_count(), 2);
  ASSERT_EQ(vm.Run("made.id = made.Id() + 1"), "");
  EXPECT_EQ(made->id, 32);
  made.reset();
  EXPECT_EQ(Shared::alive, 2);  // the script's share keeps it
  ASSERT_EQ(vm.Run("made = null"), "");
  EXPECT_EQ(Shared::alive, 1);
}

// A class with a virtual table whose fields come from a base: the machine reaches them itself through
// the shared holder, for owning, shared and plain-pointer instances alike.
struct Placed {
  float x = 0;
};
struct Mover : Placed {
  virtual ~Mover() = default;
  int steps = 0;
};

TEST(BindingShared, FieldsOfPolymorphicSharedObjectsAreReachedThroughTheHolder) {
  using Policy = Sqrat::SharedPoolAllocator<Mover>;
  Mover probe;
  const Sqrat::detail::NativeField x = Sqrat::detail::NativeFieldOf<Mover, Policy>(&Mover::x);
  EXPECT_EQ(x.kind, SQ_NATIVEFIELD_FLOAT | SQ_NATIVEFIELD_INDIRECT);
  EXPECT_EQ(x.offset, reinterpret_cast<const char*>(&probe.x) - reinterpret_cast<const char*>(&probe));
  const Sqrat::detail::NativeField steps = Sqrat::detail::NativeFieldOf<Mover, Policy>(&Mover::steps);
  EXPECT_EQ(steps.kind, SQ_NATIVEFIELD_INT32 | SQ_NATIVEFIELD_INDIRECT);

  ScriptVm vm;
  Sqrat::Class<Mover, Policy> mover(vm.get(), "Mover");
  mover.Var("x", &Mover::x).Var("steps", &Mover::steps);
  Sqrat::RootTable root(vm.get());
  root.Bind("Mover", mover);
  std::shared_ptr<Mover> held = Policy::MakeShared();
  root.SetValue("held", held);
  root.SetValue("plain", held.get());
  ASSERT_EQ(vm.Run("held.x = 1.5; plain.steps = 3; plain.x += 1\n"
                   "m <- Mover(); m.x = 2; m.steps = 4.7"),
            "");
  EXPECT_FLOAT_EQ(held->x, 2.5f);
  EXPECT_EQ(held->steps, 3);
  EXPECT_EQ(vm.Eval<int>("m.steps"), 4);  // a float for an integer field goes through the setter
  EXPECT_FLOAT_EQ(vm.Eval<float>("m.x + held.x"), 4.5f);
  EXPECT_NE(vm.Run("m.x = \"no\""), "");
}

// Classes bound as derived share their base's field accessors, which the machine also runs itself for
// the derived classes' instances: each with its own offset of the base part (here behind a virtual
// table and another base) and its own holding (owned, shared and by plain pointer).
struct Spot {
  float x = 0;
  int id = 0;
};
struct Padding {
  double pad[3] = {};
};
struct Marker : Padding, Spot {
  virtual ~Marker() = default;
  float weight = 0;
};
struct Beacon : Marker {
  int range = 0;
};

// The offset and kind the accessor `Class.__getTable.name` declares for `Tagged`'s instances; kind 0
// when it declares none.
template <class Tagged>
std::pair<SQInteger, SQInteger> DeclaredField(ScriptVm& vm, const std::string& accessor) {
  std::pair<SQInteger, SQInteger> declared{0, 0};
  if (!vm.Run("accessor <- " + accessor).empty()) return declared;
  HSQUIRRELVM v = vm.get();
  const SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  sq_pushstring(v, "accessor", -1);
  if (SQ_SUCCEEDED(sq_get(v, -2)) &&
      SQ_FAILED(sq_getnativefield(v, -1, const_cast<Sqrat::ClassData*>(Sqrat::ClassType<Tagged>::Get(v)),
                                  &declared.first, &declared.second)))
    declared = {0, 0};
  sq_settop(v, top);
  return declared;
}

TEST(BindingDerived, DerivedClassesReachInheritedFieldsAtTheirOwnOffsets) {
  ScriptVm vm;
  HSQUIRRELVM v = vm.get();
  Sqrat::RootTable root(v);
  Sqrat::Class<Spot> spot(v, "Spot");
  spot.Var("x", &Spot::x).Var("id", &Spot::id);
  root.Bind("Spot", spot);
  Sqrat::DerivedClass<Marker, Spot, Sqrat::SharedPoolAllocator<Marker>> marker(v, "Marker");
  marker.Var("weight", &Marker::weight);
  root.Bind("Marker", marker);
  Sqrat::DerivedClass<Beacon, Marker> beacon(v, "Beacon");
  beacon.Var("range", &Beacon::range);
  root.Bind("Beacon", beacon);
  Sqrat::Class<Other> other(v, "Other");
  root.Bind("Other", other);

  Beacon probe;
  const auto offsetOf = [&probe](const void* field) {
    return static_cast<SQInteger>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&probe));
  };
  ASSERT_NE(offsetOf(&probe.x), 0);
  EXPECT_EQ(DeclaredField<Beacon>(vm, "Spot.__getTable.x"),
            std::make_pair(offsetOf(&probe.x), SQInteger(SQ_NATIVEFIELD_FLOAT)));
  EXPECT_EQ(DeclaredField<Beacon>(vm, "Spot.__getTable.id"),
            std::make_pair(offsetOf(&probe.id), SQInteger(SQ_NATIVEFIELD_INT32)));
  EXPECT_EQ(DeclaredField<Marker>(vm, "Spot.__getTable.id"),
            std::make_pair(offsetOf(&probe.id), SQInteger(SQ_NATIVEFIELD_INT32 | SQ_NATIVEFIELD_INDIRECT)));
  EXPECT_EQ(DeclaredField<Beacon>(vm, "Marker.__getTable.weight"),
            std::make_pair(offsetOf(&probe.weight), SQInteger(SQ_NATIVEFIELD_FLOAT)));
  EXPECT_EQ(DeclaredField<Marker>(vm, "Beacon.__getTable.range").second, 0);

  std::shared_ptr<Marker> held = Sqrat::SharedPoolAllocator<Marker>::MakeShared();
  Beacon plain;
  root.SetValue("held", held);
  root.SetValue("plain", &plain);
  ASSERT_EQ(vm.Run("held.x = 1.5; held.id = 4; held.weight = 2; held.x += held.id\n"
                   "plain.x = 3; plain.id = 2.9; plain.weight = held.x; plain.range = 7\n"
                   "class Sub extends Beacon {} sub <- Sub(); sub.x = 0.25; sub.id = sub.x + 6"),
            "");
  EXPECT_FLOAT_EQ(held->x, 5.5f);
  EXPECT_EQ(held->id, 4);
  EXPECT_FLOAT_EQ(held->weight, 2.0f);
  EXPECT_FLOAT_EQ(plain.x, 3.0f);
  EXPECT_EQ(plain.id, 2);  // a float for an integer field goes through the setter's conversion
  EXPECT_FLOAT_EQ(plain.weight, 5.5f);
  EXPECT_EQ(plain.range, 7);
  EXPECT_FLOAT_EQ(vm.Eval<float>("sub.x + sub.id + plain.x + held.weight"), 11.25f);
  // What the accessors refuse stays refused, with the same errors.
  EXPECT_EQ(vm.Run("plain.x = \"far\""), "wrong type (float expected, got string)");
  EXPECT_EQ(vm.Run("Beacon.instance().x"), "this function isn't static");
  ASSERT_EQ(vm.Run("Other.__getTable.x <- Spot.__getTable.x; o <- Other()"), "");
  EXPECT_EQ(vm.Run("o.x"), "wrong type (Spot expected, got Other)");
}

}  // namespace
