// The script class InputRecorder: its header value, devices bound from scripts, replay files in a
// temporary game folder, the background header load and the path rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/files/zlib_buffer.h"
#include "host/script/script_callbacks.h"
#include "host/threads/engine_signals.h"
#include "host/threads/worker_threads.h"
#include "input/replay/input_recorder.h"
#include "input_script_fixture.h"
#include "support/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutI32(Bytes& out, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

// The table image of {a = 1}.
Bytes ImageOfA() {
  Bytes image;
  PutI32(image, 0x08000010);
  PutI32(image, 1);
  image.push_back('a');
  PutI32(image, 0x05000002);
  PutI32(image, 1);
  PutI32(image, 0x01000001);
  return image;
}

Bytes Compress(const Bytes& raw) {
  Bytes packed(raw.size() + 1024);
  packed.resize(Brel::ZCompress(raw.data(), static_cast<std::uint32_t>(raw.size()), packed.data(),
                                static_cast<std::uint32_t>(packed.size())));
  return packed;
}

// A script header: P, R and the stream, each field given.
Bytes Header(std::int32_t packed, std::int32_t raw, const Bytes& stream) {
  Bytes header;
  PutI32(header, packed);
  PutI32(header, raw);
  header.insert(header.end(), stream.begin(), stream.end());
  return header;
}

// A replay file of `version` with this header and one track of two words.
void WriteReplay(const std::string& path, std::uint32_t version, const Bytes& header) {
  Brel::InputRecorder recorder;
  recorder.SetHeader(header.data(), static_cast<std::uint32_t>(header.size()));
  recorder.SetDevice(0, nullptr);
  recorder.PushWord(0, 0x0001);
  recorder.PushWord(0, 0x0010);
  ASSERT_TRUE(recorder.Save(path.c_str(), version));
}

class InputRecorderClassTest : public vemra::test::InputScriptTest {
 protected:
  void SetUp() override {
    InputScriptTest::SetUp();
    Brel::InitializeWorkerThreads({});
    sq_pushroottable(vm.get());
    sq_pushstring(vm.get(), "torvan", -1);
    sq_get(vm.get(), -2);
    HSQOBJECT torvan;
    sq_getstackobj(vm.get(), -1, &torvan);
    Torvan::InstallScriptCallbacks(vm.get(), torvan);
    sq_pop(vm.get(), 2);
  }
  void TearDown() override {
    Torvan::ShutdownScriptCallbacks();
    InputScriptTest::TearDown();
    Brel::FinalizeWorkerThreads();
  }

  // Fires the frame signal until `done` holds (bounded); background completions arrive this way.
  bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      Torvan::FireUpdateSignal();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Records `frames` (keys held per frame) from the keyboard into track 0 of the script's `rec`
  // through the InputSingle `live`, then gives `live` its live input back.
  void RecordKeyboard(const std::vector<std::vector<int>>& frames, int track = 0) {
    const std::string index = std::to_string(track);
    Run("live <- torvan.InputSingle(); rec.SetDevice(" + index + ", live); rec.BeginRecord(" + index + ")");
    for (const std::vector<int>& keys : frames) {
      Hold(keys);
      Run("live.Update()");
    }
    Run("rec.ResetDevice(" + index + ")");
  }

  vemra::testing::TempWorkingFolder folder_;
};

TEST_F(InputRecorderClassTest, UserdataAndTracksSurviveSaveAndLoad) {
  Start();
  Run("rec <- torvan.InputRecorder()");
  Expect({{"typeof rec.userdata", "null"}, {"rec.IsFinished(0)", "true"}});
  RecordKeyboard({{SDL_SCANCODE_LEFT}, {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_Z}});
  Run("rec.userdata = {count = 7, name = \"ステージ1\", nested = {list = [1, 2.5, true]}}");
  Expect({{"rec.Save(\"r.rep\", 3)", "true"}});
  Hold({});

  Run("copy <- torvan.InputRecorder(); copy.userdata = {stale = 1}");
  Expect({{"copy.Load(\"r.rep\", 4)", "false"}, {"copy.userdata.stale", "1"}});
  Expect({{"copy.Load(\"r.rep\", 3)", "true"},
          {"copy.userdata.count", "7"},
          {"copy.userdata.name", "ステージ1"},
          {"copy.userdata.nested.list[1]", "2.5"},
          {"copy.userdata.nested.list[2]", "true"},
          {"\"stale\" in copy.userdata", "false"},
          {"copy.IsFinished(0)", "false"}});

  // Loaded tracks have no device until SetDevice: playback then needs one.
  Run("player <- torvan.InputSingle(); player.SetDeviceAssignDefault(-2); copy.BeginPlay(0)");
  Expect({{"copy.IsFinished(0)", "false"}});
  Run("copy.SetDevice(0, player); copy.BeginPlay(0)");
  const char* states[] = {"-1 0 0", "-2 0 0", "0 -2 1", "0 -2 1"};
  for (const char* state : states) {
    Run("player.Update()");
    EXPECT_EQ(Eval("player.x + \" \" + player.xr + \" \" + player.b0"), state);
  }
  Expect({{"copy.IsFinished(0)", "true"}});
}

// The track array grows to any index a replay can hold: track 300 records, saves, loads and plays.
TEST_F(InputRecorderClassTest, HighTrackIndexesRoundTrip) {
  Start();
  Run("rec <- torvan.InputRecorder()");
  RecordKeyboard({{SDL_SCANCODE_Z}, {}}, 300);
  Expect({{"rec.Save(\"high.rep\", 1)", "true"}});
  Hold({});
  Run("back <- torvan.InputRecorder(); back.Load(\"high.rep\", 1); p <- torvan.InputSingle();"
      "back.SetDevice(300, p); back.BeginPlay(300); p.Update()");
  Expect({{"p.b0", "1"}, {"back.IsFinished(300)", "false"}, {"back.IsFinished(299)", "true"}});
}

TEST_F(InputRecorderClassTest, IsFinishedAfterTheLastWordIsPlayed) {
  Start();
  Run("rec <- torvan.InputRecorder()");
  RecordKeyboard(std::vector<std::vector<int>>(10, std::vector<int>{SDL_SCANCODE_X}));
  Run("player <- torvan.InputSingle(); rec.SetDevice(1, player); rec.BeginPlay(1)");
  Expect({{"rec.IsFinished(1)", "true"}, {"rec.IsFinished(0)", "false"}});
  Run("rec.SetDevice(1, null); rec.SetDevice(0, player); rec.BeginPlay(0)");
  for (int i = 0; i < 9; ++i) Run("player.Update()");
  Expect({{"rec.IsFinished(0)", "false"}, {"player.b1", "9"}});
  Run("player.Update()");
  Expect({{"rec.IsFinished(0)", "true"}, {"player.b1", "10"}});
  Run("player.Update()");
  Expect({{"player.b1", "10"}});  // past the end the last state stays

  // A track being recorded has position 0: finished only while it is empty.
  Run("rec.BeginRecord(0)");
  Expect({{"rec.IsFinished(0)", "true"}});
  Run("player.Update()");
  Expect({{"rec.IsFinished(0)", "false"}});
}

TEST_F(InputRecorderClassTest, IndexesWithoutATrackDoNothingAndMisuseIsAnError) {
  Start();
  Hold({SDL_SCANCODE_Z});
  Run("rec <- torvan.InputRecorder(); live <- torvan.InputSingle(); rec.SetDevice(2, live)");
  Run("foreach (i in [-1, 0, 1, 3, 1000]) { rec.BeginPlay(i); rec.BeginRecord(i); rec.ResetDevice(i) }");
  Expect({{"rec.IsFinished(0)", "true"}, {"rec.IsFinished(-5)", "true"}, {"rec.IsFinished(3)", "true"}});
  Run("live.Update()");
  Expect({{"live.b0", "1"}});
  Expect(
      {{"rec.SetDevice(65536, live)", "error: InputRecorder.SetDevice: track index 65536 is outside 0-65535"},
       {"rec.SetDevice(-1, live)", "error: InputRecorder.SetDevice: track index -1 is outside 0-65535"},
       {"typeof rec.SetDevice(0, {})", "null"},
       {"rec.SetDevice(0)", "error: wrong number of parameters"},
       {"torvan.InputRecorder.IsFinished(0)", "error: this function isn't static"},
       {"torvan.InputRecorder.Save(\"a\", 1)", "error: this function isn't static"},
       {"rec.Load(\"a\")", "error: wrong number of parameters"},
       {"torvan.InputRecorder.LoadHeader(\"a\", 1)", "error: wrong number of parameters"}});
}

TEST_F(InputRecorderClassTest, DevicesGetTheirLiveInputBack) {
  Start();
  Run("rec <- torvan.InputRecorder()");
  RecordKeyboard({{}, {}, {}});  // three frames of nothing
  Expect({{"rec.Save(\"quiet.rep\", 1)", "true"}});
  Hold({SDL_SCANCODE_Z});
  // Each way a playing track stops feeding its device: the device reads the held Z again.
  const char* stops[] = {
      "rec = null",                              // the recorder dies
      "rec.Clear()",                             // its tracks are dropped
      "rec.Load(\"quiet.rep\", 1)",              // its tracks are replaced
      "rec.ResetDevice(0)",                      // the script asks
      "rec.SetDevice(0, torvan.InputSingle())",  // another device takes the track
  };
  for (const char* stop : stops) {
    Run("rec <- torvan.InputRecorder(); rec.Load(\"quiet.rep\", 1); p <- torvan.InputSingle();"
        "rec.SetDevice(0, p); rec.BeginPlay(0); p.Update()");
    EXPECT_EQ(Eval("p.b0"), "0") << stop;
    Run(stop);
    Run("p.Update()");
    EXPECT_EQ(Eval("p.b0"), "1") << stop;
  }

  // A script subclass of InputMulti binds like the class itself.
  Run("class Both extends torvan.InputMulti {}\n"
      "rec <- torvan.InputRecorder(); rec.Load(\"quiet.rep\", 1); both <- Both(); k <- torvan.InputSingle();"
      "both.Append(k); rec.SetDevice(0, both); rec.BeginPlay(0); both.Update()");
  Expect({{"both.b0", "0"}});
  Run("rec = null; both.Update()");
  Expect({{"(both.b0 > 0)", "true"}});
}

TEST_F(InputRecorderClassTest, ADeviceThatDiedIsNotReached) {
  Start();
  Run("rec <- torvan.InputRecorder(); p <- torvan.InputSingle(); rec.SetDevice(0, p); rec.BeginRecord(0);"
      "p.Update(); p = null");
  Run("rec.BeginPlay(0); rec.BeginRecord(0); rec.ResetDevice(0); rec.Clear(); rec = null");
}

TEST_F(InputRecorderClassTest, UserdataThatCannotBeStoredFailsTheSave) {
  Run("rec <- torvan.InputRecorder(); rec.userdata = {}; rec.userdata.self <- rec.userdata");
  Expect({{"rec.Save(\"loop.rep\", 1)", "false"}});
  EXPECT_FALSE(std::filesystem::exists("loop.rep"));
  Expect({{"rec.Save(\"missing/folder/x.rep\", 1)", "false"}});
  // Values that are not containers are stored as an empty table.
  Run("rec.userdata = 5; back <- torvan.InputRecorder()");
  Expect({{"rec.Save(\"five.rep\", 1)", "true"},
          {"back.Load(\"five.rep\", 1)", "true"},
          {"typeof back.userdata", "table"},
          {"back.userdata.len()", "0"}});
}

TEST_F(InputRecorderClassTest, DamagedHeadersAreNoReplay) {
  const Bytes image = ImageOfA();
  const Bytes stream = Compress(image);
  const auto size = static_cast<std::int32_t>(stream.size());
  const auto raw = static_cast<std::int32_t>(image.size());
  Bytes corrupt = stream;
  corrupt[corrupt.size() / 2] ^= 0x55;
  Bytes truncatedImage(image.begin(), image.end() - 4);  // no end tag
  struct Case {
    const char* name;
    Bytes header;
  };
  std::vector<Case> cases = {
      {"P past the end", Header(size + 1, raw, stream)},
      {"P zero", Header(0, raw, stream)},
      {"P negative", Header(-1, raw, stream)},
      {"R above the stream", Header(size, raw + 1, stream)},
      {"R below the stream", Header(size, raw - 1, stream)},
      {"R zero", Header(size, 0, stream)},
      {"R negative", Header(size, -8, stream)},
      {"R past the image limit", Header(size, (64 << 20) + 2, stream)},
      {"corrupt stream", Header(size, raw, corrupt)},
      {"image without its end",
       Header(static_cast<std::int32_t>(Compress(truncatedImage).size()),
              static_cast<std::int32_t>(truncatedImage.size()), Compress(truncatedImage))},
  };
  const Bytes whole = Header(size, raw, stream);
  for (std::size_t n = 1; n < 8; ++n)
    cases.push_back({"short header", Bytes(whole.begin(), whole.begin() + n)});

  Run("rec <- torvan.InputRecorder(); rec.userdata = {before = 1}; t <- {before = 1}; found <- []");
  for (const Case& c : cases) {
    std::filesystem::create_directory("bad");
    WriteReplay("bad/x.rep", 1, c.header);
    EXPECT_EQ(Eval("rec.Load(\"bad/x.rep\", 1)"), "false") << c.name;
    EXPECT_EQ(Eval("rec.userdata.before + \" \" + rec.userdata.len()"), "1 1") << c.name;
    EXPECT_EQ(Eval("rec.IsFinished(0)"), "true") << c.name << ": the tracks stay as they were";
    EXPECT_EQ(Eval("torvan.InputRecorder.LoadHeader(\"bad/x.rep\", 1, t)"), "false") << c.name;
    EXPECT_EQ(Eval("t.len()"), "1") << c.name;
    Run("torvan.InputRecorder.EnumFile(\"bad\", null, 1, found)");
    EXPECT_EQ(Eval("found.len()"), "0") << c.name;
  }

  // The same file with its header intact, and with no header at all.
  WriteReplay("bad/x.rep", 1, whole);
  Expect({{"rec.Load(\"bad/x.rep\", 1)", "true"},
          {"rec.userdata.a", "1"},
          {"rec.IsFinished(0)", "false"},
          {"torvan.InputRecorder.LoadHeader(\"bad/x.rep\", 1, t)", "true"},
          {"t.a + \" \" + t.before", "1 1"}});
  WriteReplay("bad/x.rep", 1, {});
  Expect({{"rec.Load(\"bad/x.rep\", 1)", "true"},
          {"typeof rec.userdata + \" \" + rec.userdata.len()", "table 0"},
          {"torvan.InputRecorder.LoadHeader(\"bad/x.rep\", 1, t)", "true"}});
}

TEST_F(InputRecorderClassTest, EnumFileListsTheReplaysOfOneVersion) {
  Expect({{"torvan.InputRecorder().Save(\"replays/x.rep\", 2)", "false"}});  // no folder yet
  std::filesystem::create_directory("replays");
  std::filesystem::create_directory("replays/sub.rep");
  Run("foreach (i, name in [\"stage8.rep\", \"b.rep\", \"stage5.rep\", \"a.rep\", \"old.rep\"]) {\n"
      "  local rec = torvan.InputRecorder()\n"
      "  rec.userdata = {index = i}\n"
      "  rec.Save(\"replays/\" + name, name == \"old.rep\" ? 1 : 2)\n"
      "}");
  WriteReplay("replays/a.txt", 2, Header(0, 0, {}));  // a damaged header of the right version

  // In name order, whatever order the directory read gives.
  Run("found <- []; torvan.InputRecorder.EnumFile(\"replays\", null, 2, found)\n"
      "names <- \"\"; foreach (t in found) names += t.filename + \"=\" + t.index + \" \"");
  Expect({{"names", "a.rep=3 b.rep=1 stage5.rep=2 stage8.rep=0 "}});
  Run("found <- []; torvan.InputRecorder.EnumFile(\"replays/\", \"b.*\", 2, found)");
  Expect({{"found.len() + \" \" + found[0].filename", "1 b.rep"}});
  Run("found <- []; torvan.InputRecorder.EnumFile(\"replays\", \"rep\", 2, found)");
  Expect({{"found.len()", "0"}});  // the pattern matches whole names
  Run("found <- []; torvan.InputRecorder.EnumFile(\"replays\", null, 1, found)");
  Expect({{"found.len() + \" \" + found[0].filename + \" \" + found[0].index", "1 old.rep 4"}});
  Run("found <- []; torvan.InputRecorder.EnumFile(\"nothing here\", null, 2, found)");
  const std::string badPattern = Eval("torvan.InputRecorder.EnumFile(\"replays\", \"(\", 2, [])");
  EXPECT_EQ(badPattern.rfind("error: InputRecorder.EnumFile: invalid pattern '(' (", 0), 0u) << badPattern;
  Expect({{"found.len()", "0"},
          {"typeof torvan.InputRecorder.EnumFile(\"replays\", null, 2, {})", "null"},
          {"torvan.InputRecorder.EnumFile(\"replays\", 5, 2, [])",
           "error: wrong type (string expected, got integer)"}});
}

TEST_F(InputRecorderClassTest, HeadersLoadInTheBackground) {
  Run("rec <- torvan.InputRecorder(); rec.userdata = {title = \"run\"}; rec.Save(\"r.rep\", 1)\n"
      "calls <- []; owner <- {name = \"owner\"}\n"
      "function Got(header) { calls.append(this.name + \": \" + (header == null ? \"null\" : header.title)) "
      "}");
  WriteReplay("short.rep", 1, Bytes{1, 0, 0, 0, 9});  // a header cut inside its prefix
  Expect({{"torvan.InputRecorder.LoadHeaderBackground(\"r.rep\", 1, owner, 5)", "false"},
          {"torvan.InputRecorder.LoadHeaderBackground(\"short.rep\", 1, owner, Got)", "true"},
          {"torvan.InputRecorder.LoadHeaderBackground(\"r.rep\", 1, owner, Got)", "true"},
          {"torvan.InputRecorder.LoadHeaderBackground(\"r.rep\", 2, owner, Got)", "true"},
          {"torvan.InputRecorder.LoadHeaderBackground(\"none.rep\", 1, owner, Got)", "true"}});
  EXPECT_EQ(Eval("calls.len()"), "0") << "completions come on a later frame";
  ASSERT_TRUE(PumpUntil([this] { return Eval("calls.len()") == "4"; }));
  Run("calls.sort()");
  Expect({{"calls[0]", "owner: null"},
          {"calls[1]", "owner: null"},
          {"calls[2]", "owner: null"},
          {"calls[3]", "owner: run"}});
  // The integer callback was never called, however long the frames run.
  for (int i = 0; i < 20; ++i) Torvan::FireUpdateSignal();
  Expect({{"calls.len()", "4"}});
}

TEST_F(InputRecorderClassTest, PathsStayInsideTheGameFolder) {
  Run("rec <- torvan.InputRecorder()");
  const Cases cases = {
      {"rec.Save(\"/tmp/vemra-refused.rep\", 1)", "error: InputRecorder.Save"},
      {"rec.Load(\"../x.rep\", 1)", "error: InputRecorder.Load"},
      {"torvan.InputRecorder.LoadHeader(\"a/../../x.rep\", 1, {})", "error: InputRecorder.LoadHeader"},
      {"torvan.InputRecorder.LoadHeaderBackground(\"/x.rep\", 1, null, function(h) {})",
       "error: InputRecorder.LoadHeaderBackground"},
      {"torvan.InputRecorder.EnumFile(\"..\", null, 1, [])", "error: InputRecorder.EnumFile"},
  };
  for (const auto& [call, prefix] : cases) {
    const std::string result = Eval(call);
    EXPECT_EQ(result.rfind(prefix, 0), 0u) << call << " -> " << result;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/vemra-refused.rep"));
  // Calls the class ignores, whatever the path.
  Expect({{"torvan.InputRecorder.LoadHeader(\"/x\", 1, [])", "false"},
          {"torvan.InputRecorder.LoadHeaderBackground(\"/x\", 1, null, null)", "false"},
          {"typeof torvan.InputRecorder.EnumFile(\"/x\", null, 1, null)", "null"}});
}

}  // namespace
