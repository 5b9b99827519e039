// The machine's configuration, its run-time error report, ShowCallStack and NewThread.
#include <gtest/gtest.h>

#include "script_fixture.h"

namespace vemra::testing {
namespace {

class ScriptVmConfigTest : public ScriptVmTest {};

TEST_F(ScriptVmConfigTest, StandardLibrariesWithoutTheShell) {
  Run("local root = getroottable()\n"
      "present <- 0\n"
      "foreach (name in [\"file\", \"dofile\", \"blob\", \"sqrt\", \"format\", \"regexp\", \"getenv\", "
      "\"clock\","
      "                   \"NewThread\", \"ShowCallStack\"])\n"
      "  if (name in root) present++\n"
      "has_system <- (\"system\" in root)\n");
  EXPECT_EQ(RootInteger("present"), 10);
  EXPECT_FALSE(RootBool("has_system"));
}

TEST_F(ScriptVmConfigTest, FileFunctionsRefusePathsOutsideTheGameFolder) {
  const char* calls[] = {
      "file(\"/etc/hostname\", \"r\")",
      "file(\"../outside.txt\", \"w\")",
      "loadfile(\"/tmp/x.nut\")",
      "dofile(\"loose/../../x.nut\")",
      "writeclosuretofile(\"/tmp/x.cnut\", function() {})",
      "remove(\"/tmp/x\")",
      "rename(\"loose/a\", \"/tmp/b\")",
      "rename(\"..\\\\a\", \"b\")",
  };
  for (const char* call : calls) {
    Run(std::string("refused <- null; try { ") + call + " } catch (e) { refused <- e }");
    EXPECT_EQ(RootString("refused").rfind("path refused", 0), 0u) << call;
  }
  debug_.Take();
}

TEST_F(ScriptVmConfigTest, FileFunctionsWorkInsideTheGameFolder) {
  Run("local f = file(\"loose/written.txt\", \"wb\")\n"
      "is_file <- (f instanceof file)\n"
      "f.writen('A', 'c'); f.close()\n"
      "rename(\"loose/written.txt\", \"loose/renamed.txt\")\n"
      "local g = file(\"loose/renamed.txt\", \"rb\"); read_back <- g.readn('c'); g.close()\n"
      "remove(\"loose/renamed.txt\")\n"
      "writeclosuretofile(\"loose/closure.cnut\", function() { return 5 })\n"
      "loaded_result <- loadfile(\"loose/closure.cnut\")()\n"
      "remove(\"loose/closure.cnut\")\n"
      "dofile(\"loose/loose.nut\")\n");
  EXPECT_TRUE(RootBool("is_file"));
  EXPECT_EQ(RootInteger("read_back"), 'A');
  EXPECT_EQ(RootInteger("loaded_result"), 5);
  EXPECT_TRUE(RootBool("loose_ran"));
  EXPECT_FALSE(std::filesystem::exists(ScriptFiles::Get().Folder() / "loose/renamed.txt"));
  EXPECT_EQ(debug_.Take(), "");
}

TEST_F(ScriptVmConfigTest, FileFunctionsTakeNamesAsTheGameSpellsThem) {
  // Backslashes and any letter case, as in the game's data: existing folders and files are found
  // ignoring case, and a new file is made in the folder found.
  Run("local f = file(\"LOOSE\\\\Spelled.TXT\", \"wb\"); f.writen('B', 'c'); f.close()\n"
      "local g = file(\"Loose/SPELLED.txt\", \"rb\"); spelled_read <- g.readn('c'); g.close()\n"
      "rename(\"loose\\\\spelled.txt\", \"LOOSE\\\\Moved.txt\")\n"
      "writeclosuretofile(\"Loose\\\\Closure.cnut\", function() { return 6 })\n"
      "spelled_loaded <- loadfile(\"LOOSE/CLOSURE.CNUT\")()\n"
      "remove(\"loose\\\\closure.CNUT\")\n"
      "dofile(\"LOOSE\\\\LOOSE.NUT\")\n");
  EXPECT_EQ(RootInteger("spelled_read"), 'B');
  EXPECT_EQ(RootInteger("spelled_loaded"), 6);
  EXPECT_TRUE(RootBool("loose_ran"));
  const std::filesystem::path loose = ScriptFiles::Get().Folder() / "loose";
  EXPECT_TRUE(std::filesystem::exists(loose / "Moved.txt"));
  EXPECT_FALSE(std::filesystem::exists(loose / "Spelled.TXT"));
  EXPECT_FALSE(std::filesystem::exists(loose / "Closure.cnut"));
  std::filesystem::remove(loose / "Moved.txt");
  EXPECT_EQ(debug_.Take(), "");
}

TEST_F(ScriptVmConfigTest, RuntimeErrorsAreReportedOnceOnTheDebugOutput) {
  EXPECT_FALSE(TryRun("function inner() { throw \"deep\" }\nfunction outer() { inner() }\nouter()"));
  EXPECT_EQ(debug_.Take(), "script error [deep]\n");
  EXPECT_FALSE(TryRun("throw 12"));
  EXPECT_EQ(debug_.Take(), "script error [unknown]\n");
  // An error caught by the script itself is still announced by the handler, as the machine calls it
  // when the error is raised; the script then goes on.
  Run("try { throw \"caught\" } catch (e) { after_catch <- e }");
  EXPECT_EQ(RootString("after_catch"), "caught");
  debug_.Take();
}

TEST_F(ScriptVmConfigTest, ErrorHandlerWritesNothingForAnEmptyStack) {
  HSQUIRRELVM thread = sq_newthread(vm_, 16);
  sq_settop(thread, 0);
  EXPECT_EQ(Torvan::ScriptHost::OnRuntimeError(thread), 0);
  EXPECT_EQ(debug_.Take(), "");
  sq_pop(vm_, 1);
}

class ShowCallStackTest : public ScriptVmTest {
 protected:
  std::string Show(const std::string& setup) {
    Run(setup);
    ::testing::internal::CaptureStdout();
    const bool ran = TryRun("ShowCallStack()");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ran);
    std::string formatted;
    Torvan::ScriptHost::FormatCallStack(vm_, formatted);
    EXPECT_EQ(formatted, out);
    return out;
  }
};

TEST_F(ShowCallStackTest, FormatsTheScriptKeptArrays) {
  const std::string rule = "================\n";
  struct Case {
    const char* setup;
    std::string expected;
  };
  const Case cases[] = {
      {"", rule},
      {"debug_call_stack_name <- []; debug_call_stack_line <- []; debug_call_stack_file <- []", rule},
      {"debug_call_stack_name <- [\"update\"]; debug_call_stack_line <- [12]; debug_call_stack_file <- "
       "[\"main.nut\"]",
       rule + "CallStack\nFunc=update : Line=12 : File=main.nut\n" + rule},
      {"debug_call_stack_name <- [null, \"b\"]; debug_call_stack_line <- [-3, 4]; debug_call_stack_file <- "
       "[\"x\", \"y\"]",
       rule + "CallStack\nFunc=null : Line=-3 : File=x\nFunc=b : Line=4 : File=y\n" + rule},
      // Entries missing from another array are skipped; a line that is not a number prints as 0.
      {"debug_call_stack_name <- [\"a\", \"b\", \"c\"]; debug_call_stack_line <- [1, \"two\"];"
       "debug_call_stack_file <- [\"f\", \"g\", \"h\"]",
       rule + "CallStack\nFunc=a : Line=1 : File=f\nFunc=b : Line=0 : File=g\n" + rule},
      {"debug_call_stack_name <- \"not an array\"; debug_call_stack_line <- 5; debug_call_stack_file <- null",
       rule + "CallStack\n" + rule},
      // A slot that is a table or a string: its missing entries are skipped, and the others stay.
      {"debug_call_stack_name <- {[1] = \"b\", [2] = \"c\", x = 0}; debug_call_stack_line <- [1, 2, 3];"
       "debug_call_stack_file <- [\"f\", \"g\", \"h\"]",
       rule + "CallStack\nFunc=b : Line=2 : File=g\nFunc=c : Line=3 : File=h\n" + rule},
      {"debug_call_stack_name <- [\"a\", \"b\"]; debug_call_stack_line <- {[1] = 7};"
       "debug_call_stack_file <- [\"f\", \"g\"]",
       rule + "CallStack\nFunc=b : Line=7 : File=g\n" + rule},
  };
  for (const Case& c : cases) {
    Run("foreach (n in [\"debug_call_stack_name\", \"debug_call_stack_line\", \"debug_call_stack_file\"])"
        "  if (n in getroottable()) delete getroottable()[n]");
    EXPECT_EQ(Show(c.setup), c.expected) << c.setup;
  }
}

class NewThreadTest : public ScriptVmTest {};

TEST_F(NewThreadTest, ReturnsAThreadNotYetStartedThatRunsItsClosure) {
  Run("function body(a, b) { ran_with <- a + b; return a * b }\n"
      "thread <- NewThread(body, 512)\n"
      "status_before <- thread.getstatus()\n"
      "result <- thread.call(6, 7)\n");
  EXPECT_EQ(RootString("status_before"), "idle");
  EXPECT_EQ(RootInteger("ran_with"), 13);
  EXPECT_EQ(RootInteger("result"), 42);
}

TEST_F(NewThreadTest, AnyStackSizeArgumentGivesAWorkingThread) {
  // Missing, not a number, zero, negative or huge: the thread still works (a default or bounded size).
  for (const char* size : {"", ", \"big\"", ", null", ", 0", ", -5", ", 2.5", ", 0x7fffffff"}) {
    Run(std::string("function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1) }\n"
                    "thread <- NewThread(function() { return deep(200) }") +
        size + ")\nresult <- thread.call()\n");
    EXPECT_EQ(RootInteger("result"), 200) << size;
  }
}

TEST_F(NewThreadTest, SuspendsAndWakesLikeAnyThread) {
  Run("thread <- NewThread(function() { local got = suspend(\"first\"); return got + 1 })\n"
      "first <- thread.call()\n"
      "second <- thread.wakeup(41)\n");
  EXPECT_EQ(RootString("first"), "first");
  EXPECT_EQ(RootInteger("second"), 42);
}

TEST_F(NewThreadTest, SharesTheCallersForeignPointer) {
  int marker = 0;
  sq_setforeignptr(vm_, &marker);
  Run("thread <- NewThread(function() {})");
  const SQInteger top = sq_gettop(vm_);
  sq_pushobject(vm_, RootObject("thread"));
  HSQUIRRELVM thread = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getthread(vm_, -1, &thread)));
  EXPECT_EQ(sq_getforeignptr(thread), &marker);
  sq_settop(vm_, top);
}

TEST_F(NewThreadTest, WithoutAClosureIsAScriptError) {
  EXPECT_FALSE(TryRun("NewThread()"));
  EXPECT_EQ(debug_.Take(), "script error [wrong number of parameters]\n");
}

}  // namespace
}  // namespace vemra::testing
