// The core functions of the `torvan` table: where they are bound, their results and their errors.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "core_api_fixture.h"
#include "host/files/cp932_text.h"
#include "platform/services/login_name.h"

namespace vemra::testing {
namespace {

using CoreFunctionsTest = CoreApiTest;

TEST_F(CoreFunctionsTest, EveryFunctionIsBoundWhereItBelongs) {
  for (const char* name : {"CompileFile",
                           "MountSaveData",
                           "UnmountSaveData",
                           "LoadCSVtoArray",
                           "LoadCSVtoTable",
                           "LoadJSONtoTable",
                           "LoadCSV",
                           "SaveCSV",
                           "LoadTable",
                           "LoadTableEx",
                           "SaveTable",
                           "GetRefCount",
                           "BindClass",
                           "Update",
                           "SetUpdateFunction",
                           "SetTerminateFunction",
                           "GetUserName",
                           "GetClipboardString",
                           "timeGetTime",
                           "GetPrivateProfileInt",
                           "GetPrivateProfileString",
                           "CreateDirectory",
                           "EnumFile",
                           "RegisterResourceDirectory",
                           "Vector3",
                           "IndexVector3",
                           "Matrix",
                           "Rect",
                           "FileReader"}) {
    EXPECT_EQ(Eval(std::string("\"") + name + "\" in torvan"), Bool(true)) << name;
  }
  for (const char* name : {"NewThread", "ShowCallStack"}) {
    EXPECT_EQ(Eval(std::string("\"") + name + "\" in getroottable()"), Bool(true)) << name;
    EXPECT_EQ(Eval(std::string("\"") + name + "\" in torvan"), Bool(false)) << name;
  }
}

TEST_F(CoreFunctionsTest, SimpleResults) {
  Expect({
      {"torvan.MountSaveData()", Bool(true)},
      {"torvan.MountSaveData()", Bool(true)},
      {"torvan.UnmountSaveData()", Null()},
      {"typeof torvan.timeGetTime()", String("integer")},
      {"torvan.GetClipboardString()", String("")},  // no video subsystem in the tests
      {"torvan.GetUserName()", String(Torvan::Utf8ToCp932Lossy(vemra::platform::LoginName()))},
      {"typeof NewThread(function() {}, 100)", String("thread")},
  });
}

TEST_F(CoreFunctionsTest, PlainFunctionsCheckTheirArgumentCount) {
  for (const char* call :
       {"torvan.MountSaveData(1)", "torvan.UnmountSaveData(1)", "torvan.CompileFile(\"a\")",
        "torvan.LoadCSVtoArray(\"a\")", "torvan.LoadCSVtoTable(\"a\", {}, 1)", "torvan.LoadJSONtoTable()",
        "torvan.SaveCSV(\"a\", {})", "torvan.LoadTable(\"a\")", "torvan.LoadTableEx(\"a\", {})",
        "torvan.SaveTable(\"a\")"}) {
    EXPECT_EQ(ErrorOf(call), "wrong number of parameters") << call;
  }
}

TEST_F(CoreFunctionsTest, CompileFileRunsWithTheGivenEnvironment) {
  Expect({{"torvan.CompileFile(\"script\\\\set_value.nut\", env)", Bool(true)},
          {"env.value_set", Integer(5)},
          {"env.this_is_root", Bool(false)},
          {"torvan.CompileFile(\"script\\\\missing.nut\", env)", Bool(false)},
          {"torvan.CompileFile(\"script\\\\set_value.nut\", null) && value_set == 5", Bool(true)}},
         "if (!(\"env\" in getroottable())) ::env <- {}");
}

TEST_F(CoreFunctionsTest, GetRefCountCountsNativeReferencesOfReferenceTypes) {
  Expect(
      {
          {"torvan.GetRefCount(1)", Integer(0)},
          {"torvan.GetRefCount(\"text\")", Integer(0)},
          {"torvan.GetRefCount(null)", Integer(0)},
          {"torvan.GetRefCount()", Integer(0)},
          {"torvan.GetRefCount({})", Integer(0)},
          {"torvan.GetRefCount([])", Integer(0)},
          // The script callbacks keep the `torvan` table, the update function slot its closure.
          {"torvan.GetRefCount(torvan)", Integer(1)},
          {"torvan.GetRefCount(f)", Integer(1)},
      },
      "::f <- function() {}; torvan.SetUpdateFunction(f)");
}

TEST_F(CoreFunctionsTest, BindClassRegistersTheValueClassesAgain) {
  Run("torvan.Vector3 <- null; torvan.FileReader <- null; torvan.BindClass(1, 2)");
  Expect(
      {{"typeof torvan.Vector3()", String("Vector3")}, {"typeof torvan.FileReader()", String("FileReader")}});
}

TEST_F(CoreFunctionsTest, UpdateRunsTheUpdateFunction) {
  Expect(
      {
          {"torvan.SetUpdateFunction(f) == f", Bool(true)},
          {"(torvan.Update(), torvan.Update(), count)", Integer(2)},
          {"torvan.SetUpdateFunction(null)", Null()},
          {"torvan.SetUpdateFunction()", Null()},
          {"(torvan.Update(), count)", Integer(2)},
          {"torvan.SetTerminateFunction(f) == f", Bool(true)},
      },
      "if (!(\"count\" in getroottable())) { ::count <- 0; ::f <- function() { ::count++ } }");
}

TEST_F(CoreFunctionsTest, DataFilesThroughThePackageSet) {
  Expect(
      {
          {"torvan.LoadCSV(\"data\\\\rows.csv\").len()", Integer(2)},
          {"torvan.LoadCSV(\"data\\\\rows.csv\")[1][1]", String("2")},
          {"torvan.LoadCSV(\"data\\\\missing.csv\")", Null()},
          {"torvan.LoadCSV(3)", Null()},
          {"torvan.LoadCSV()", Null()},
          {"torvan.LoadCSVtoArray(\"data\\\\missing.csv\", [])", Bool(false)},
          {"torvan.LoadCSVtoArray(\"data\\\\rows.csv\", {})", Bool(false)},
          {"torvan.LoadCSVtoTable(\"data\\\\rows.csv\", [])", Bool(false)},
          {"torvan.LoadJSONtoTable(\"data\\\\conf.json\", t) && t.n == 3 && t.s == \"t\"", Bool(true)},
          {"torvan.LoadJSONtoTable(\"data\\\\missing.json\", {})", Bool(false)},
      },
      "local t = {}");
}

TEST_F(CoreFunctionsTest, SavedTablesComeBackAndPathsStayInTheGameFolder) {
  Run("torvan.CreateDirectory(\"save\")");
  Expect(
      {
          {"torvan.SaveTable(\"save\\\\t.dat\", {a = 1, b = \"two\"})", Bool(true)},
          {"torvan.LoadTable(\"save/t.dat\", t) && t.a == 1 && t.b == \"two\"", Bool(true)},
          {"torvan.LoadTable(\"save\\\\missing.dat\", {})", Bool(false)},
          // Through the package set only once its folder is registered.
          {"torvan.LoadTableEx(\"save\\\\t.dat\", {}, true)", Bool(false)},
          {"(torvan.RegisterResourceDirectory(\"save\"), torvan.LoadTableEx(\"save\\\\t.dat\", t, true))",
           Bool(true)},
          {"torvan.LoadTableEx(\"save\\\\t.dat\", t, false)", Bool(true)},
          {"torvan.SaveCSV(\"save\\\\out.csv\", {a = [\"1\", \"2\"]}, null)", Bool(true)},
          {"torvan.LoadCSV(\"save\\\\out.csv\")[0][2]", String("2")},
          {"torvan.LoadCSVtoArray(\"save\\\\out.csv\", rows) && rows[0][1]", String("2")},
          {"torvan.LoadCSVtoTable(\"save\\\\out.csv\", t) && t.a[0]", String("1")},
      },
      "local t = {}; local rows = []");
  for (const char* call :
       {"torvan.SaveTable(\"../t.dat\", {})", "torvan.SaveTable(\"/tmp/t.dat\", {})",
        "torvan.LoadTable(\"..\\\\t.dat\", {})", "torvan.LoadTableEx(\"/etc/t.dat\", {}, false)",
        "torvan.SaveCSV(\"save/../../x.csv\", {}, null)"}) {
    EXPECT_NE(ErrorOf(call).find("leaves the game folder"), std::string::npos) << call;
  }
}

TEST_F(CoreFunctionsTest, ClipboardTextComesInCp932) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // Without a real clipboard the video subsystem keeps the text itself.
  ASSERT_EQ(SDL_SetClipboardText("\xE6\x97\xA5 text"), 0) << SDL_GetError();
  EXPECT_EQ(Eval("torvan.GetClipboardString()"), String("\x93\xFA text"));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  EXPECT_EQ(Eval("torvan.GetClipboardString()"), String(""));
}

TEST(Cp932TextTest, ConvertsWhatCp932HoldsAndMarksTheRest) {
  const struct {
    std::string utf8;
    std::string cp932;
  } cases[] = {
      {"plain", "plain"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"},  // two kanji
      {"a\xF0\x9F\x98\x80"
       "b",
       "a?b"},  // an emoji CP932 cannot hold
      {"a\xFF"
       "b",
       "a?b"},              // not UTF-8
      {"a\xE6\x97", "a?"},  // cut inside a character
      {std::string("ab\0cd", 5), "ab"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Torvan::Utf8ToCp932Lossy(c.utf8), c.cp932) << c.utf8;
}

TEST(Cp932TextTest, ConvertsBackToUtf8AndMarksWhatIsNotCp932) {
  const struct {
    std::string cp932;
    std::string utf8;
  } cases[] = {
      {"plain", "plain"},
      {"\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},  // two kanji
      {"\x83\x5C", "\xE3\x82\xBD"},                      // a second byte that reads as a backslash
      {"a\x81 b", "a?b"},                                // a lead byte whose second byte is not one
      {"a\x93", "a?"},                                   // cut inside a character
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(Torvan::Cp932ToUtf8Lossy(c.cp932), c.utf8) << c.cp932;
}

}  // namespace
}  // namespace vemra::testing
