#include "input/replay/input_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "input_fixture.h"
#include "support/temp_folder.h"

namespace {

using Brel::InputRecorder;
using Words = std::vector<std::uint16_t>;
using Bytes = std::vector<std::uint8_t>;
using vemra::testing::TempFolder;

// A device that counts how often its live input is restored.
class CountingDevice : public Brel::InputDevice {
 public:
  void ResetStateSource() override {
    ++resets;
    InputDevice::ResetStateSource();
  }
  int resets = 0;
};

Words TrackWords(InputRecorder& recorder, int index) {
  const InputRecorder::Device* track = recorder.Track(index);
  Words words(track == nullptr ? 0 : track->Count());
  words.resize(recorder.ReadTrack(index, words.data(), 0, static_cast<std::int32_t>(words.size())));
  return words;
}

void Append(InputRecorder& recorder, int index, const Words& words) {
  for (std::uint16_t w : words) recorder.PushWord(index, w);
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void PutU32At(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

using InputRecorderTest = vemra::test::InputModuleTest;

TEST_F(InputRecorderTest, RecordsLiveInputAndPlaysItBack) {
  Start();
  Brel::InputDevice live;
  live.SetDeviceAssign(Brel::KeyboardDefaultAssign());
  InputRecorder recorder;
  recorder.SetDevice(0, &live);
  recorder.BeginRecord(0);
  for (const std::vector<int>& keys :
       {std::vector<int>{SDL_SCANCODE_LEFT}, {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_Z}}) {
    Hold(keys);
    live.Update();
  }
  EXPECT_EQ(live.b[0], 1) << "recording still passes the live input through";
  recorder.EndTrack(0);
  EXPECT_EQ(TrackWords(recorder, 0), (Words{0x0001, 0x0001, 0x0010}));

  CountingDevice player;  // no assignment: its own input reads zero
  recorder.SetDevice(0, &player);
  recorder.BeginPlay(0);
  struct Frame {
    int x, xr, b0, position;
  };
  // The last two frames run past the end: the state stays as the last word left it.
  const Frame frames[] = {{-1, 0, 0, 1}, {-2, 0, 0, 2}, {0, -2, 1, 3}, {0, -2, 1, 3}, {0, -2, 1, 3}};
  for (const Frame& f : frames) {
    player.Update();
    EXPECT_EQ(player.x, f.x);
    EXPECT_EQ(player.xr, f.xr);
    EXPECT_EQ(player.b[0], f.b0);
    EXPECT_EQ(recorder.Track(0)->Position(), f.position);
  }
  EXPECT_EQ(player.ax, 0.0f);
  recorder.EndTrack(0);
  recorder.EndTrack(0);
  EXPECT_EQ(player.resets, 1);
  player.Update();
  EXPECT_EQ(player.b[0], 0) << "ended: the device reads its own input again";

  recorder.BeginPlay(0);  // a new begin replays from the start
  player.Update();
  EXPECT_EQ(player.x, -1);
}

TEST(InputRecorder, WriteAndReadWindows) {
  struct Case {
    const char* name;
    int count;     // the track holds words 0..count-1 (the word is its frame number)
    int from, to;  // WriteTrack of frames [from, to), word = 100 + frame
    Words expected;
  };
  const Case cases[] = {
      {"overlap appends only the new frames",
       12,
       10,
       15,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 112, 113, 114}},
      {"a gap after count changes nothing", 8, 10, 15, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"from at count appends all", 2, 2, 4, {0, 1, 102, 103}},
      {"nothing new changes nothing", 5, 1, 5, {0, 1, 2, 3, 4}},
      {"an empty track takes frames from 0", 0, 0, 2, {100, 101}},
      {"an empty window changes nothing", 3, 3, 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    InputRecorder recorder;
    recorder.SetDevice(0, nullptr);
    for (int i = 0; i < c.count; ++i) recorder.PushWord(0, static_cast<std::uint16_t>(i));
    Words source;
    for (int frame = c.from; frame < c.to; ++frame) source.push_back(static_cast<std::uint16_t>(100 + frame));
    recorder.WriteTrack(0, source.data(), c.from, c.to);
    EXPECT_EQ(TrackWords(recorder, 0), c.expected) << c.name;
  }

  InputRecorder recorder;
  recorder.SetDevice(1, nullptr);
  Append(recorder, 1, {7, 8, 9, 10});
  struct Read {
    int index, from, to;
    Words expected;
  };
  const Read reads[] = {{1, 4, 6, {}},  {1, 2, 99, {9, 10}}, {1, 1, 3, {8, 9}}, {1, 3, 1, {}},
                        {1, -1, 2, {}}, {0, 0, 4, {}},       {5, 0, 4, {}},     {-1, 0, 4, {}}};
  for (const Read& r : reads) {
    Words out(8, 0xFFFF);
    const std::int32_t n = recorder.ReadTrack(r.index, out.data(), r.from, r.to);
    out.resize(n);
    EXPECT_EQ(out, r.expected) << r.index << " [" << r.from << ", " << r.to << ")";
  }
}

TEST(InputRecorder, OperationsOnMissingTracksDoNothing) {
  InputRecorder recorder;
  CountingDevice device;
  recorder.SetDevice(2, &device);
  EXPECT_EQ(recorder.TrackCount(), 3);
  for (int index : {-1, 0, 1, 3}) {
    recorder.PushWord(index, 1);
    const std::uint16_t word = 1;
    recorder.WriteTrack(index, &word, 0, 1);
    recorder.BeginPlay(index);
    recorder.BeginRecord(index);
    recorder.EndTrack(index);
    recorder.ResetDevice(index);
    recorder.ResetTrack(index);
    EXPECT_EQ(recorder.Track(index), nullptr) << index;
  }
  EXPECT_EQ(device.resets, 0);
  EXPECT_EQ(recorder.TrackCount(), 3);
  recorder.ResetDevice(2);
  EXPECT_EQ(device.resets, 1);
  recorder.ClearTracks();
  EXPECT_EQ(recorder.TrackCount(), 0);
}

TEST(InputRecorder, TrackStopsAtTheWordLimit) {
  InputRecorder recorder;
  recorder.SetDevice(0, nullptr);
  const std::int32_t limit = InputRecorder::kMaxTrackWords;
  Words source(limit + 1, 0x0020);
  recorder.WriteTrack(0, source.data(), 0, limit + 1);
  EXPECT_EQ(recorder.Track(0)->Count(), 0) << "a window past the limit is refused whole";
  recorder.WriteTrack(0, source.data(), 0, limit);
  recorder.PushWord(0, 0x0040);
  recorder.WriteTrack(0, source.data(), limit, limit + 1);
  EXPECT_EQ(recorder.Track(0)->Count(), limit);
  std::uint16_t last = 0;
  EXPECT_EQ(recorder.ReadTrack(0, &last, limit - 1, limit + 5), 1);
  EXPECT_EQ(last, 0x0020);
}

// A recorder with a header, a track, an empty slot, an emptied track and an hour of demo-like input.
void FillRecorder(InputRecorder& recorder) {
  const Bytes header = {1, 2, 3, 0, 255};
  recorder.SetHeader(header.data(), static_cast<std::uint32_t>(header.size()));
  recorder.SetDevice(0, nullptr);
  Append(recorder, 0, {0x0001, 0x0001, 0x0010, 0xFFFF});
  recorder.SetDevice(2, nullptr);
  Append(recorder, 2, {5, 6});
  recorder.ResetTrack(2);
  recorder.SetDevice(3, nullptr);
  for (int frame = 0; frame < 216000; ++frame)
    recorder.PushWord(3, static_cast<std::uint16_t>((frame / 30 % 4) | ((frame % 7 == 0) << 4)));
}

void ExpectSameContent(InputRecorder& a, InputRecorder& b) {
  ASSERT_EQ(a.HeaderSize(), b.HeaderSize());
  EXPECT_EQ(Bytes(a.HeaderData(), a.HeaderData() + a.HeaderSize()),
            Bytes(b.HeaderData(), b.HeaderData() + b.HeaderSize()));
  ASSERT_EQ(a.TrackCount(), b.TrackCount());
  for (int i = 0; i < a.TrackCount(); ++i) EXPECT_EQ(TrackWords(a, i), TrackWords(b, i)) << "track " << i;
}

TEST(InputRecorder, SaveAndLoadRoundTrip) {
  TempFolder folder;
  const std::string path = folder / "round.rep";
  InputRecorder saved;
  FillRecorder(saved);
  ASSERT_TRUE(saved.Save(path.c_str(), 6));
  const Bytes file = ReadBytes(path);
  ASSERT_GT(file.size(), 13u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 5), (Bytes{'B', 'R', 'R', 'P', 0}));
  EXPECT_EQ(file[5], 6);
  EXPECT_EQ(file[9], 5) << "header size";
  EXPECT_LT(file.size(), 216000u / 2) << "an hour of input compresses";

  Brel::InputDevice device;
  InputRecorder loaded;
  loaded.SetDevice(0, &device);
  ASSERT_TRUE(loaded.Load(path.c_str(), 6));
  ExpectSameContent(saved, loaded);
  ASSERT_NE(loaded.Track(1), nullptr) << "the empty slot loads as an empty track";
  EXPECT_EQ(loaded.Track(1)->Count(), 0);
  EXPECT_EQ(loaded.Track(0)->BoundDevice(), nullptr) << "devices are bound again after a load";

  InputRecorder headerOnly;
  headerOnly.SetDevice(4, nullptr);
  ASSERT_TRUE(headerOnly.LoadHeader(path.c_str(), 6));
  EXPECT_EQ(headerOnly.HeaderSize(), 5u);
  EXPECT_EQ(headerOnly.TrackCount(), 5) << "LoadHeader leaves the tracks alone";
  std::uint8_t copy[8] = {};
  EXPECT_EQ(headerOnly.GetHeader(copy, 3), 3u);
  EXPECT_EQ(copy[2], 3);
  EXPECT_EQ(copy[3], 0);

  InputRecorder empty;
  ASSERT_TRUE(empty.Save(path.c_str(), 1));
  EXPECT_TRUE(loaded.Load(path.c_str(), 1));
  EXPECT_EQ(loaded.TrackCount(), 0);
  EXPECT_EQ(loaded.HeaderData(), nullptr);
}

TEST(InputRecorder, FailedSaveReportsFalse) {
  TempFolder folder;
  InputRecorder recorder;
  FillRecorder(recorder);
  std::filesystem::create_directories(folder / "taken.rep/inside");
  EXPECT_FALSE(recorder.Save((folder / "missing/x.rep").c_str(), 6));
  EXPECT_FALSE(recorder.Save((folder / "taken.rep").c_str(), 6)) << "a folder stands at the path";
  EXPECT_FALSE(recorder.Save(nullptr, 6));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.rep/inside"));
}

TEST(InputRecorder, DamagedFilesChangeNothing) {
  TempFolder folder;
  const std::string path = folder / "good.rep";
  {
    InputRecorder source;
    const Bytes header = {9, 9};
    source.SetHeader(header.data(), 2);
    source.SetDevice(1, nullptr);
    Append(source, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(source.Save(path.c_str(), 6));
  }
  const Bytes good = ReadBytes(path);
  // Layout: 0 magic, 4 zero, 5 version, 9 H=2, 13 header, 15 M=2, 19 P0=0, 23 R0=0, 27 P1, 31 R1, 35 data.
  const std::uint32_t packed = good[27] | good[28] << 8;
  ASSERT_EQ(good.size(), 35 + packed);
  struct Case {
    const char* name;
    std::size_t offset;  // a u32 to replace, or the byte to flip for the stream
    std::uint32_t value;
  };
  const Case fields[] = {
      {"odd R", 31, 15},
      {"R above the inflated size", 31, 18},
      {"R below the inflated size", 31, 14},
      {"R past the word limit", 31, 0x7FFFFFFE},
      {"P past the end", 27, packed + 1},
      {"huge P", 27, 0xFFFFFFF0},
      {"huge H", 9, 0xFFFFFFF0},
      {"H past the end", 9, static_cast<std::uint32_t>(good.size())},
      {"huge M", 15, 0xFFFFFFFF},
      {"M one too many", 15, 3},
      {"P of the first slot into the next record", 19, 8},
  };
  std::vector<std::pair<std::string, Bytes>> damaged;
  for (const Case& c : fields) {
    Bytes bytes = good;
    PutU32At(bytes, c.offset, c.value);
    damaged.emplace_back(c.name, bytes);
  }
  for (std::size_t at : {std::size_t{37}, good.size() - 5, good.size() - 1}) {
    Bytes bytes = good;
    bytes[at] ^= 0x5A;
    damaged.emplace_back("corrupt stream byte " + std::to_string(at), bytes);
  }
  for (std::size_t size = 0; size < good.size(); ++size)
    damaged.emplace_back("cut to " + std::to_string(size), Bytes(good.begin(), good.begin() + size));
  Bytes badZero = good;
  badZero[4] = 1;
  damaged.emplace_back("non-zero fifth byte", badZero);
  Bytes badMagic = good;
  badMagic[0] = 'X';
  damaged.emplace_back("wrong magic", badMagic);

  InputRecorder before;
  FillRecorder(before);
  InputRecorder recorder;
  FillRecorder(recorder);
  const std::string bad = folder / "bad.rep";
  for (const auto& [name, bytes] : damaged) {
    WriteBytes(bad, bytes);
    EXPECT_FALSE(recorder.Load(bad.c_str(), 6)) << name;
    ExpectSameContent(before, recorder);
  }
  EXPECT_FALSE(recorder.Load(path.c_str(), 5)) << "another version";
  EXPECT_FALSE(recorder.Load((folder / "absent.rep").c_str(), 6));
  EXPECT_FALSE(recorder.Load(nullptr, 6));
  ExpectSameContent(before, recorder);

  // The header alone: a file cut inside the header or before it is refused; past it, LoadHeader is fine.
  for (std::size_t size = 0; size < good.size(); ++size) {
    WriteBytes(bad, Bytes(good.begin(), good.begin() + size));
    EXPECT_EQ(recorder.LoadHeader(bad.c_str(), 6), size >= 15) << "cut to " << size;
  }
  EXPECT_EQ(recorder.HeaderSize(), 2u);
  EXPECT_FALSE(recorder.LoadHeader(path.c_str(), 7));
}

TEST(InputRecorder, AppendsFromAnotherThreadWhileTheGameThreadPlays) {
  constexpr int kWords = 20000;
  // Odd frames hold button 0, even frames hold left, so every played frame shows which word it took.
  const auto wordOf = [](int frame) { return static_cast<std::uint16_t>(frame % 2 != 0 ? 0x0010 : 0x0001); };
  InputRecorder recorder;
  Brel::InputDevice player;
  recorder.SetDevice(0, &player);
  recorder.BeginPlay(0);
  std::thread network([&] {
    for (int frame = 0; frame < kWords; ++frame) recorder.PushWord(0, wordOf(frame));
  });
  int played = 0, mismatches = 0;
  Words window(64);
  while (played < kWords) {
    player.Update();
    const int position = recorder.Track(0)->Position();
    if (position == played) continue;  // nothing new arrived yet: the state stays
    ++played;
    ASSERT_EQ(position, played);
    const bool button = wordOf(played - 1) == 0x0010;
    if ((player.b[0] == 1) != button || (player.x == -1) == button) ++mismatches;
    const std::int32_t n = recorder.ReadTrack(0, window.data(), played - 1, played - 1 + 64);
    ASSERT_GE(n, 1);
    for (int i = 0; i < n; ++i)
      if (window[i] != wordOf(played - 1 + i)) ++mismatches;
  }
  network.join();
  EXPECT_EQ(mismatches, 0);
  Words expected(kWords);
  for (int frame = 0; frame < kWords; ++frame) expected[frame] = wordOf(frame);
  EXPECT_EQ(TrackWords(recorder, 0), expected);
}

}  // namespace
