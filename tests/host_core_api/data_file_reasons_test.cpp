// A data-file function that fails still gives the script false or null, and says why on the debug
// output: one line with the function, the path and the reason.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "core_api_fixture.h"
#include "host/memory/stack_allocator.h"
#include "platform/services/debug_output.h"

namespace vemra::testing {
namespace {

class DataFileReasonsTest : public CoreApiTest {
 protected:
  void SetUp() override {
    CoreApiTest::SetUp();
    ASSERT_TRUE(Brel::StackAllocator::Initialize(4096));
    // Loose files outside the package are read only from registered folders.
    WriteFile("d/.keep", "");
    Run("torvan.RegisterResourceDirectory(\"d\")");
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) {
      std::lock_guard lock(mutex_);
      output_ += text;
    });
  }
  void TearDown() override {
    Brel::StackAllocator::Finalize();
    CoreApiTest::TearDown();
  }
  std::string TakeOutput() {
    std::lock_guard lock(mutex_);
    return std::exchange(output_, {});
  }

 private:
  std::mutex mutex_;
  std::string output_;
};

TEST_F(DataFileReasonsTest, EachFailureLogsOneLineWithPathAndReason) {
  WriteFile("damaged.sav", std::string("\x04\0\0\0zzzz", 8));
  WriteFile("d/huge.json", "{\"a\": 1,\n \"b\": 1e400}");
  WriteFile("d/tiny.json", "{\"a\": 1e-400, \"b\": -1e400}");
  WriteFile("d/broken.json", "{\"a\": [1, 2,]}");
  WriteFile("d/list.json", "[1]");
  WriteFile("d/mismatch.csv", "key,a,b\ntype,i\n1,2,3\n");
  WriteFile("d/damaged.csv", std::string("BRCS\0\x05\0\0\0\x10\0\0\0zzzzz", 18));
  struct Case {
    const char* expression;
    ScriptValue result;
    const char* line;
  };
  const Case cases[] = {
      {"torvan.LoadTable(\"missing.sav\", {})", Bool(false),
       "LoadTable: missing.sav: cannot open the file\n"},
      {"torvan.LoadTable(\"damaged.sav\", {})", Bool(false), "LoadTable: damaged.sav: damaged table file\n"},
      {"torvan.LoadTableEx(\"missing.sav\", {}, false)", Bool(false),
       "LoadTableEx: missing.sav: cannot open the file\n"},
      {"(function() { local t = {}; t.me <- t; return torvan.SaveTable(\"self.sav\", t) })()", Bool(false),
       "SaveTable: self.sav: the table holds itself, is nested too deeply or is too large to save\n"},
      {"torvan.SaveTable(\"nofolder/x.sav\", {a = 1})", Bool(false),
       "SaveTable: nofolder/x.sav: cannot write the file\n"},
      {"torvan.LoadJSONtoTable(\"d/huge.json\", {})", Bool(false),
       "LoadJSONtoTable: d/huge.json: syntax error at line 2 near: }\n"},
      {"torvan.LoadJSONtoTable(\"d/tiny.json\", {})", Bool(false),
       "LoadJSONtoTable: d/tiny.json: syntax error at line 1 near: }\n"},
      {"torvan.LoadJSONtoTable(\"d/broken.json\", {})", Bool(false),
       "LoadJSONtoTable: d/broken.json: syntax error at line 1 near: ]}\n"},
      {"torvan.LoadJSONtoTable(\"d/list.json\", {})", Bool(false),
       "LoadJSONtoTable: d/list.json: the root is not an object\n"},
      {"torvan.LoadCSV(\"d/missing.csv\")", Null(), "LoadCSV: d/missing.csv: cannot open the file\n"},
      {"torvan.LoadCSV(\"d/damaged.csv\")", Null(), "LoadCSV: d/damaged.csv: damaged binary CSV file\n"},
      {"torvan.LoadCSVtoTable(\"d/mismatch.csv\", {})", Bool(false),
       "LoadCSVtoTable: d/mismatch.csv: the key and type rows differ in length\n"},
      {"torvan.LoadCSVtoArray(\"d/missing.csv\", [])", Bool(false),
       "LoadCSVtoArray: d/missing.csv: cannot open the file\n"},
      {"torvan.LoadCSVtoArray(\"d/mismatch.csv\", {})", Bool(false),
       "LoadCSVtoArray: d/mismatch.csv: not an array\n"},
  };
  for (const Case& c : cases) {
    TakeOutput();
    EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    EXPECT_EQ(TakeOutput(), c.line) << c.expression;
  }
}

TEST_F(DataFileReasonsTest, SuccessLogsNothingAndARefusalIsLoggedAsWellAsRaised) {
  WriteFile("d/ok.json", "{\"a\": 1}");
  TakeOutput();
  EXPECT_EQ(Eval("torvan.SaveTable(\"ok.sav\", {a = 1}) && torvan.LoadTable(\"ok.sav\", {}) && "
                 "torvan.LoadJSONtoTable(\"d/ok.json\", {}) && torvan.SaveCSV(\"d/ok.csv\", [[1]], null) && "
                 "torvan.LoadCSV(\"d/ok.csv\").len() == 1"),
            Bool(true));
  EXPECT_EQ(TakeOutput(), "");

  const std::string error = ErrorOf("torvan.SaveCSV(\"bad.csv\", [[\"a\\\"b\"]], null)");
  ASSERT_FALSE(error.empty());
  EXPECT_NE(TakeOutput().find("SaveCSV: bad.csv: " + error + "\n"), std::string::npos);
}

}  // namespace
}  // namespace vemra::testing
