#include "input/script/ime_functions.h"

#include <gtest/gtest.h>

#include <string>

#include "input/text/text_entry.h"
#include "support/script_vm.h"

namespace {

// Without a window entry edits only the buffer; the functions are the same.
class IMEFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Brel::InitializeIME(nullptr);
    Sqrat::Table torvan(vm.get());
    Sqrat::RootTable(vm.get()).Bind("torvan", torvan);
    Torvan::RegisterIMEFunctions(torvan);
  }
  void TearDown() override {
    Brel::FinalizeIME();
    Brel::SetIMEText("");
  }
  std::string Eval(const std::string& expression) {
    const std::string result = vm.Eval<std::string>("\"\" + " + expression);
    return vm.LastError().empty() ? result : "error: " + vm.LastError();
  }
  void Type(const char* utf8) {
    vemra::platform::WindowEvent e;
    e.type = vemra::platform::WindowEventType::TextInput;
    e.text = utf8;
    Brel::FilterIMEWindowEvent(e);
  }

  vemra::testing::ScriptVm vm;
};

TEST_F(IMEFunctionsTest, StateTableAndCursor) {
  ASSERT_EQ(vm.Run("torvan.BeginIME(); torvan.SetIMEText(\"a\\x82\\xa0\"); torvan.SetIMECursor(2);"
                   "s <- {}; torvan.GetIMEState(s);"),
            "");
  const std::pair<std::string, std::string> cases[] = {
      {"s.text.len()", "3"},      {"s.cursor", "1"},  // inside the two-byte character: back to its lead
      {"s.composition", ""},      {"s.attr.len()", "0"},
      {"typeof s.attr", "array"}, {"torvan.IsFinishedIME()", "false"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
}

TEST_F(IMEFunctionsTest, ArgumentsOfTheWrongKindAreIgnored) {
  ASSERT_EQ(vm.Run("torvan.SetIMEText(\"abc\"); torvan.SetIMECursor(1);"
                   "torvan.SetIMEText(5); torvan.SetIMECursor(\"x\"); torvan.SetIMECursor(2.5);"
                   "torvan.SetIMECursor(); torvan.GetIMEState(); torvan.GetIMEState(3);"
                   "s <- {}; torvan.GetIMEState(s);"),
            "");
  EXPECT_EQ(Eval("s.text"), "abc");
  EXPECT_EQ(Eval("s.cursor"), "1");
}

TEST_F(IMEFunctionsTest, BeginArguments) {
  // Only digits, with the input method closed: the kana is dropped, the letter is not listed.
  ASSERT_EQ(vm.Run("torvan.BeginIME(false, \"0123456789\");"), "");
  Type(
      "1a\xe3\x81\x82"
      "2");
  EXPECT_EQ(Brel::GetIMEState().text, "12");
  ASSERT_EQ(vm.Run("torvan.EndIME(); torvan.SetIMEText(\"\"); torvan.BeginIME(\"not a flag\");"), "");
  Type("a\xe3\x81\x82");
  EXPECT_EQ(Brel::GetIMEState().text, "a\x82\xa0");
  ASSERT_EQ(vm.Run("torvan.EndIME();"), "");
  Type("b");
  EXPECT_EQ(Brel::GetIMEState().text, "a\x82\xa0");
}

TEST_F(IMEFunctionsTest, FinishedUntilTheNextBegin) {
  ASSERT_EQ(vm.Run("torvan.BeginIME(true);"), "");
  vemra::platform::WindowEvent escape;
  escape.type = vemra::platform::WindowEventType::KeyDown;
  escape.scancode = 41;
  EXPECT_TRUE(Brel::FilterIMEWindowEvent(escape));
  EXPECT_EQ(Eval("torvan.IsFinishedIME()"), "true");
  ASSERT_EQ(vm.Run("torvan.EndIME();"), "");
  EXPECT_EQ(Eval("torvan.IsFinishedIME()"), "true");
  ASSERT_EQ(vm.Run("torvan.BeginIME();"), "");
  EXPECT_EQ(Eval("torvan.IsFinishedIME()"), "false");
}

}  // namespace
