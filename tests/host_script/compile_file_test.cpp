// Loading script files: packages, loose folders, text and compiled closures, and how failures show.
#include <gtest/gtest.h>

#include "script_fixture.h"

namespace vemra::testing {
namespace {

class CompileFileTest : public ScriptVmTest {};

TEST_F(CompileFileTest, RunsAPackageScriptOnTheRootTableWhenEnvIsNull) {
  const SQInteger top = sq_gettop(vm_);
  EXPECT_TRUE(Compile("script\\slots.nut"));
  EXPECT_EQ(sq_gettop(vm_), top);
  EXPECT_EQ(RootInteger("made_value"), 42);
  EXPECT_TRUE(RootBool("this_is_root"));
  Run("function_result <- made_function()");
  EXPECT_EQ(RootInteger("function_result"), 7);
  EXPECT_EQ(debug_.Take(), "");
}

TEST_F(CompileFileTest, TopLevelSlotsLandInTheEnvTable) {
  Run("env_table <- {}");
  ASSERT_TRUE(Torvan::CompileFile(vm_, "script/slots.nut", RootObject("env_table")));
  Run("env_value <- env_table.made_value; env_this_is_root <- env_table.this_is_root;"
      "root_has_value <- (\"made_value\" in getroottable())");
  EXPECT_EQ(RootInteger("env_value"), 42);
  EXPECT_FALSE(RootBool("env_this_is_root"));
  EXPECT_FALSE(RootBool("root_has_value"));
}

TEST_F(CompileFileTest, LooseFilesRunOnlyFromAllowedFolders) {
  EXPECT_TRUE(Compile("loose/loose.nut"));
  EXPECT_TRUE(RootBool("loose_ran"));
  EXPECT_FALSE(Compile("outside/blocked.nut"));
  EXPECT_FALSE(Compile("script\\no_such_file.nut"));
  EXPECT_TRUE(sq_isnull(RootObject("blocked_ran")));
  EXPECT_EQ(debug_.Take(), "") << "a file that cannot be opened is not reported";
}

TEST_F(CompileFileTest, ResultAndReportOfEachKindOfFile) {
  struct Case {
    const char* path;
    bool result;
    const char* report;
  };
  const Case cases[] = {
      {"script\\syntax_error.nut", false, ""},  // compile errors are not reported
      {"script\\throw_string.nut", false, "script error [boom]\n"},
      {"script\\throw_table.nut", false, "script error [unknown]\n"},
      {"script\\missing_index.nut", false, "script error [the index 'nothere' does not exist]\n"},
      {"script\\one_byte.nut", true, ""},  // shorter than the tag: text
      {"script\\fa_text.nut", false, ""},  // a lone 0xFA is text, and does not compile
  };
  for (const Case& c : cases) {
    const SQInteger top = sq_gettop(vm_);
    EXPECT_EQ(Compile(c.path), c.result) << c.path;
    EXPECT_EQ(debug_.Take(), c.report) << c.path;
    EXPECT_EQ(sq_gettop(vm_), top) << c.path;
  }
  EXPECT_TRUE(RootBool("reached_before"));
  EXPECT_TRUE(sq_isnull(RootObject("reached_after")));
}

TEST_F(CompileFileTest, PrintWritesNowhere) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const bool ran = Compile("script\\prints.nut");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(RootBool("printed"));
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(debug_.Take(), "");
}

TEST_F(CompileFileTest, CompiledClosuresRunWhateverTheirExtension) {
  EXPECT_TRUE(Compile("script\\compiled.bin"));
  EXPECT_EQ(RootString("compiled_ran"), "yes");
  EXPECT_TRUE(RootBool("compiled_this_is_root"));
}

TEST_F(CompileFileTest, DamagedCompiledClosuresAreRefusedWithoutRunning) {
  for (const pak::SourceFile& damaged : DamagedClosures()) {
    const SQInteger top = sq_gettop(vm_);
    EXPECT_FALSE(Compile(damaged.name.c_str())) << damaged.name;
    EXPECT_EQ(sq_gettop(vm_), top) << damaged.name;
  }
  EXPECT_TRUE(sq_isnull(RootObject("damaged_ran")));
  // The machine is still sound.
  EXPECT_TRUE(Compile("script\\compiled.bin"));
}

}  // namespace
}  // namespace vemra::testing
