// The script class DirectoryWatchDog in a machine built as the engine builds it: callbacks delivered by
// the firing of UpdateSignal, on the firing thread, with engine names.
#include "host/watch/directory_watch_dog.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/threads/engine_signals.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "platform/services/debug_output.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "watch_test_support.h"

namespace vemra::testing {
namespace {

namespace fs = std::filesystem;

// What scripts noted through the root function Note(text), and on which threads.
struct NoteLog {
  std::vector<std::string> notes;
  std::vector<std::thread::id> threads;
};
NoteLog& Log() {
  static NoteLog log;
  return log;
}

SQInteger ScriptNote(HSQUIRRELVM vm) {
  const SQChar* text = "";
  if (SQ_FAILED(sq_getstring(vm, 2, &text))) return sq_throwerror(vm, "Note takes a string");
  Log().notes.emplace_back(text);
  Log().threads.push_back(std::this_thread::get_id());
  return 0;
}

class DirectoryWatchDogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousFolder_ = fs::current_path();
    fs::current_path(folder_.Path());
    fs::create_directories("watched/sub");
    Log() = {};
    platform::InstallDebugOutputSink([this](std::string_view text) {
      std::lock_guard lock(debugMutex_);
      debug_.append(text);
    });

    vm_ = Torvan::ScriptHost::CreateVM();
    sq_pushroottable(vm_);
    sq_pushstring(vm_, "torvan", -1);
    sq_newtable(vm_);
    sq_getstackobj(vm_, -1, &torvan_);
    sq_newslot(vm_, -3, SQFalse);
    sq_pushstring(vm_, "Note", -1);
    sq_newclosure(vm_, ScriptNote, 0);
    sq_newslot(vm_, -3, SQFalse);
    sq_pop(vm_, 1);
    Torvan::InstallScriptCallbacks(vm_, torvan_);
    Torvan::RegisterDirectoryWatchDog(Sqrat::Table(torvan_, vm_));
  }

  void TearDown() override {
    CloseMachine();
    platform::RemoveDebugOutputSink();
    fs::current_path(previousFolder_);
  }

  void CloseMachine() {
    if (!vm_) return;
    Torvan::ShutdownScriptCallbacks();
    sq_close(vm_);
    vm_ = nullptr;
  }

  // The error `source` raises, "" when it runs to its end.
  std::string ErrorOf(const std::string& source) {
    const ScriptRun run = RunScript(vm_, source, {.reportErrors = true});
    return run.outcome == ScriptRun::Outcome::kDidNotCompile ? "compile error" : run.error;
  }
  void Run(const std::string& source) { ASSERT_EQ(ErrorOf(source), "") << source; }

  // Fires the update signal, as frames do, until `count` notes have come.
  bool PumpUntilNotes(std::size_t count) {
    return WaitUntil([&] { return Log().notes.size() >= count; }, Torvan::FireUpdateSignal);
  }
  // The watch thread has posted at least one change that no firing has delivered yet.
  static bool ChangesPending() { return Torvan::UpdateSignal.num_slots() > 1; }  // 1: the update function

  std::string Debug() {
    std::lock_guard lock(debugMutex_);
    return debug_;
  }

  TempFolder folder_;
  fs::path previousFolder_;
  HSQUIRRELVM vm_ = nullptr;
  HSQOBJECT torvan_;
  std::mutex debugMutex_;
  std::string debug_;
};

constexpr const char* kNoteEverything =
    "w <- torvan.DirectoryWatchDog()\n"
    "foreach (p in [\"Added\", \"Removed\", \"OldName\", \"NewName\", \"Modifed\"]) {\n"
    "  local property = p\n"
    "  w[property] = function(name) { ::Note(property + \" \" + name + (this == ::torvan ? \"\" : \" "
    "(this?)\")) }\n"
    "}\n";

TEST_F(DirectoryWatchDogTest, ChangesReachTheScriptAtTheNextFiringOnTheFiringThread) {
  Run(kNoteEverything);
  Run("w.Init(\"WATCHED\")");  // found regardless of letter case, like every loose game file

  WriteText("watched/sub/a.txt", "one");
  EXPECT_TRUE(WaitUntil(ChangesPending));
  EXPECT_TRUE(Log().notes.empty()) << "delivered before any firing";
  ASSERT_TRUE(PumpUntilNotes(2));
  fs::rename("watched/sub/a.txt", "watched/sub/b.txt");
  ASSERT_TRUE(PumpUntilNotes(4));
  fs::remove("watched/sub/b.txt");
  fs::create_directory("watched/folder");
  ASSERT_TRUE(PumpUntilNotes(6));

  const std::vector<std::string> expected = {"Added sub\\a.txt",   "Modifed sub\\a.txt", "OldName sub\\a.txt",
                                             "NewName sub\\b.txt", "Removed sub\\b.txt", "Added folder"};
  EXPECT_EQ(Log().notes, expected);
  for (const std::thread::id& thread : Log().threads) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(DirectoryWatchDogTest, NamesComeInTheGameCodePage) {
  Run(kNoteEverything);
  Run("w.Init(\"watched\")");
  WriteText("watched/sub/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96.dat", "x");  // "セーブ" in UTF-8 on disk
  ASSERT_TRUE(PumpUntilNotes(1));
  EXPECT_EQ(Log().notes[0], "Added sub\\\x83\x5A\x81\x5B\x83\x75.dat");  // ... and CP932 in the script
}

TEST_F(DirectoryWatchDogTest, PropertiesHoldWhatTheScriptStores) {
  Run("w <- torvan.DirectoryWatchDog()\n"
      "f <- function(name) {}\n"
      "assert(w.Added == null && w.Removed == null && w.OldName == null && w.NewName == null && w.Modifed == "
      "null)\n"
      "w.Added = f; w.Modifed = 42; w.Removed = print\n"
      "assert(w.Added == f && w.Modifed == 42 && w.Removed == print)\n"
      "assert(typeof w == \"DirectoryWatchDog\")\n");
  EXPECT_EQ(ErrorOf("w.Init()"), "wrong number of parameters");
  EXPECT_EQ(ErrorOf("w.Init(\"a\", \"b\")"), "wrong number of parameters");
}

// A function assigned on a script thread is kept and called on the main machine after the thread is gone.
TEST_F(DirectoryWatchDogTest, AFunctionAssignedOnAScriptThreadOutlivesTheThread) {
  Run("w <- torvan.DirectoryWatchDog()\n"
      "local t = newthread(function() { ::w.Added = function(name) { ::Note(\"after the thread \" + name) } "
      "})\n"
      "t.call()\n"
      "t = null\n"
      "w.Init(\"watched\")\n");
  WriteText("watched/n.txt", "x");
  ASSERT_TRUE(PumpUntilNotes(1));
  EXPECT_EQ(Log().notes[0], "after the thread n.txt");
}

// Only a script function of one parameter is called; anything else does nothing or is reported, and
// a failing callback does not stop the changes after it.
TEST_F(DirectoryWatchDogTest, UnusableCallbacksAreSkippedOrReported) {
  Run("w <- torvan.DirectoryWatchDog()\n"
      "w.Added = print\n"                                                   // a native function: ignored
      "w.Modifed = function(name, extra) { ::Note(\"two parameters\") }\n"  // reported
      "w.Removed = function(name) { throw \"callback broke\" }\n"           // reported
      "w.NewName = function(name) { ::Note(\"renamed \" + name) }\n"
      "w.Init(\"watched\")\n");
  WriteText("watched/x.txt", "x");
  fs::remove("watched/x.txt");
  fs::create_directory("watched/y");
  fs::rename("watched/y", "watched/z");
  ASSERT_TRUE(PumpUntilNotes(1));
  EXPECT_EQ(Log().notes, std::vector<std::string>{"renamed z"});
  const std::string debug = Debug();
  EXPECT_NE(debug.find("script error [wrong number of parameters]"), std::string::npos) << debug;
  EXPECT_NE(debug.find("script error [callback broke]"), std::string::npos) << debug;
}

TEST_F(DirectoryWatchDogTest, InitStaysInsideTheGameFolder) {
  Run(kNoteEverything);
  const std::string outside = (folder_.Path() / "watched").string();
  for (const std::string& path : {outside, std::string("../elsewhere"), std::string("watched\\..\\..")}) {
    const std::string error = ErrorOf("w.Init(@\"" + path + "\")");
    EXPECT_NE(error.find("leaves the game folder"), std::string::npos) << path << ": " << error;
  }
  // A folder that does not exist leaves the object idle, without an error.
  Run("w.Init(\"missing\")");
  WriteText("watched/ignored.txt", "x");
  Run("w.Init(\"watched/sub\")");  // a later Init replaces the watch
  WriteText("watched/sub/seen.txt", "x");
  ASSERT_TRUE(PumpUntilNotes(1));
  EXPECT_EQ(Log().notes[0], "Added seen.txt");
}

TEST_F(DirectoryWatchDogTest, ChangesPendingForADestroyedObjectAreDropped) {
  Run(kNoteEverything);
  Run("w.Init(\"watched\")");
  WriteText("watched/pending.txt", "x");
  ASSERT_TRUE(WaitUntil(ChangesPending));
  Run("w = null");  // the last reference: the object and its watch go now
  for (int i = 0; i < 3; ++i) Torvan::FireUpdateSignal();
  EXPECT_TRUE(Log().notes.empty());
}

// The object may go away, or watch elsewhere, from inside its own callback.
TEST_F(DirectoryWatchDogTest, ACallbackMayRestartOrDropItsWatch) {
  Run("w <- torvan.DirectoryWatchDog()\n"
      "w.Added = function(name) { ::Note(\"restart \" + name); ::w.Init(\"watched/sub\") }\n"
      "w.Modifed = function(name) { ::Note(\"drop \" + name); ::w = null }\n"
      "w.Init(\"watched\")\n");
  fs::create_directory("watched/first");
  ASSERT_TRUE(PumpUntilNotes(1));
  WriteText("watched/sub/second.txt", "x");
  // Both changes posted before the first of them restarts the watch.
  ASSERT_TRUE(WaitUntil([] { return Torvan::UpdateSignal.num_slots() >= 3; }));
  ASSERT_TRUE(PumpUntilNotes(3));
  EXPECT_EQ(Log().notes,
            (std::vector<std::string>{"restart first", "restart second.txt", "drop second.txt"}));
  WriteText("watched/sub/third.txt", "x");
  for (int i = 0; i < 3; ++i) Torvan::FireUpdateSignal();
  EXPECT_EQ(Log().notes.size(), 3u);
}

TEST_F(DirectoryWatchDogTest, ChangesAfterShutdownNeverReachTheClosedMachine) {
  Run(kNoteEverything);
  Run("w.Init(\"watched\")");
  Torvan::ShutdownScriptCallbacks();
  WriteText("watched/late.txt", "x");
  ASSERT_TRUE(WaitUntil([] { return !Torvan::UpdateSignal.empty(); }));
  sq_close(vm_);  // the object dies with the machine; its watch thread ends first
  vm_ = nullptr;
  for (int i = 0; i < 3; ++i) Torvan::FireUpdateSignal();
  EXPECT_TRUE(Log().notes.empty());
}

}  // namespace
}  // namespace vemra::testing
