#include "sound/script/sound_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "player_fixture.h"
#include "sound/script/sound_classes.h"
#include "support/script_vm.h"

namespace Torvan {
namespace {

namespace audio = vemra::platform::audio;
using vemra::soundgen::EncodeOgg;
using vemra::soundgen::MakeRiffWave;
using vemra::soundgen::MakeTone;
using vemra::soundgen::ToPcm;

class SoundApiTest : public vemra::testing::NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    Sqrat::Table torvan(vm_.get());
    Sqrat::RootTable(vm_.get()).Bind("torvan", torvan);
    RegisterSoundAPI(torvan);
    wave_ = files_.Write("click.wav", MakeRiffWave({2, 16, 44100}, ToPcm(MakeTone(44100 * 2, 2, 44100), 16)));
    ogg_ = files_.Write("music.ogg", EncodeOgg(MakeTone(44100, 2, 44100), 2, 44100));
    ASSERT_EQ(Run("wave <- \"" + wave_ + "\"; ogg <- \"" + ogg_ + "\";"), "");
  }
  void TearDown() override {
    vm_.Close();
    NullDeviceTest::TearDown();
  }

  std::string Run(const std::string& source) { return vm_.Run(source); }
  std::string Eval(const std::string& expression) {
    const std::string result = vm_.Eval<std::string>("\"\" + (" + expression + ")");
    return vm_.LastError().empty() ? result : "error: " + vm_.LastError();
  }
  // The native object behind the root slot `name`.
  template <class T>
  std::shared_ptr<T> Native(const char* name) {
    HSQUIRRELVM vm = vm_.get();
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    std::shared_ptr<T> object;
    if (SQ_SUCCEEDED(sq_get(vm, -2))) {
      object = Sqrat::ClassType<T>::Owner(vm, -1);
      sq_poptop(vm);
    }
    sq_poptop(vm);
    return object;
  }
  static bool Playing(Brel::SoundBuffer& buffer) {
    std::uint32_t status = 0;
    buffer.GetStatus(&status);
    return (status & audio::kStatusPlaying) != 0;
  }

  vemra::testing::ScriptVm vm_;
  std::string wave_;
  std::string ogg_;
};

TEST_F(SoundApiTest, ArgumentCountsAndConversions) {
  ASSERT_EQ(
      Run("p <- torvan.SoundPlayer(); s <- torvan.StreamingSoundPlayer(); g <- torvan.VolumeController();"),
      "");
  const std::pair<std::string, std::string> cases[] = {
      {"s.Open(ogg)", "error: wrong number of parameters"},
      {"s.Open(ogg, false)", "true"},
      {"s.Open(ogg, 1)", "true"},
      {"s.RawOpen(ogg, null)", "true"},
      {"p.Open()", "error: wrong number of parameters"},
      {"p.Open(wave)", "true"},
      {"p.Open(12)", "false"},  // the string form "12" names no sound
      {"p.SetVolume(\"loud\")", "error: wrong type (float expected, got string)"},
      {"g.Add()", "error: wrong number of parameters"},
      {"g.Add(1, 2)", "error: wrong number of parameters"},
      {"torvan.VolumeController.Add.call({}, p)", "error: this function isn't static"},
      {"s.GetPos() > 0", "true"},
      {"typeof p", "SoundPlayer"},
  };
  for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
}

TEST_F(SoundApiTest, AddTakesTheSoundClassesAndScriptSubclassesAndIgnoresTheRest) {
  ASSERT_EQ(Run("class MyPlayer extends torvan.SoundPlayer { function Boom() { return Play(true); } }\n"
                "g <- torvan.VolumeController(); g.SetVolume(0.5);\n"
                "inner <- torvan.VolumeController(); inner.SetVolume(0.5);\n"
                "mine <- MyPlayer(); music <- torvan.StreamingSoundPlayer();\n"
                "foreach (v in [42, null, \"x\", {}, [], g.Add]) g.Add(v);\n"
                "g.Add(mine); g.Add(inner); inner.Add(music);"),
            "");
  const auto mine = Native<SoundPlayer>("mine");
  const auto music = Native<StreamingSoundPlayer>("music");
  const auto group = Native<VolumeController>("g");
  ASSERT_TRUE(mine && music && group);
  EXPECT_FLOAT_EQ(mine->GetVolume(), 0.5f) << "a script subclass counts";
  EXPECT_FLOAT_EQ(music->GetVolume(), 0.25f);
  EXPECT_EQ(group->ChildEntries(), 2u) << "nothing else joined";
  ASSERT_EQ(Run("g.Fade(0.0, 1000, 1.0);"), "");
  AtMs(500);
  Ticks(1);
  EXPECT_FLOAT_EQ(music->GetVolume(), 0.125f);
}

TEST_F(SoundApiTest, SetPosIsSecondsForEffectsAndMillisecondsForStreams) {
  ASSERT_EQ(Run("p <- torvan.SoundPlayer(); p.Open(wave); p.SetPos(1);\n"
                "s <- torvan.StreamingSoundPlayer(); s.Open(ogg, true); s.SetPos(2);"),
            "");
  std::uint32_t play = 0, write = 0;
  Native<SoundPlayer>("p")->GetBuffer()->Buffer().GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 176400u);
  EXPECT_NEAR(std::stof(Eval("s.GetPos()")), 0.002 + 16384.0 / 176400, 1e-3);
}

TEST_F(SoundApiTest, RawOpenStaysInsideTheGameFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"p.RawOpen(wave)", "error: "},  // absolute
      {"p.RawOpen(\"../x.wav\")", "error: "},
      {"p.RawOpen(\"sound_api_missing.wav\")", "false"},
  };
  ASSERT_EQ(Run("p <- torvan.SoundPlayer();"), "");
  for (const auto& [expression, expected] : cases)
    EXPECT_EQ(Eval(expression).substr(0, expected.size()), expected) << expression;
  EXPECT_NE(Eval("p.RawOpen(wave)").find("SoundPlayer.RawOpen"), std::string::npos);
}

TEST_F(SoundApiTest, StopBackgroundKeepsThePlayerUntilTheNextUpdate) {
  ASSERT_EQ(
      Run("s <- torvan.StreamingSoundPlayer(); s.Open(ogg, true); s.Play(); s.StopBackground(); s = null;"),
      "");
  std::weak_ptr<Brel::StreamingSoundPlayer> weak;
  {
    // The job holds it; find it through the signal's effect instead of the script.
    ASSERT_EQ(Run("t <- torvan.StreamingSoundPlayer(); t.Open(ogg, true); t.StopBackground();"), "");
    weak = Native<StreamingSoundPlayer>("t");
    ASSERT_EQ(Run("t = null;"), "");
  }
  EXPECT_FALSE(weak.expired()) << "kept alive by the job";
  EXPECT_FALSE(UpdateSignal.empty());
  FireUpdateSignal();
  EXPECT_TRUE(weak.expired()) << "released at the first update";
}

TEST_F(SoundApiTest, FadeBackgroundReleasesAtTheFirstUpdateAfterTheSoundStopped) {
  AtMs(0);
  ASSERT_EQ(Run("s <- torvan.StreamingSoundPlayer(); s.Open(ogg, true); s.Play();"), "");
  std::weak_ptr<Brel::StreamingSoundPlayer> weak = Native<StreamingSoundPlayer>("s");
  const auto ring = weak.lock()->GetBuffer();
  ASSERT_EQ(Run("s.FadeBackground(1000, 1.0); s.FadeBackground(1000, 1.0); s = null;"), "");
  FireUpdateSignal();
  ASSERT_FALSE(weak.expired());
  AtMs(500);
  Ticks(1);
  FireUpdateSignal();
  ASSERT_FALSE(weak.expired());
  EXPECT_FLOAT_EQ(weak.lock()->GetVolume(), 0.5f);
  EXPECT_TRUE(Playing(ring->Buffer()));
  AtMs(1000);
  Ticks(1);
  EXPECT_FALSE(Playing(ring->Buffer()));
  EXPECT_FALSE(weak.expired()) << "nothing released before the update";
  FireUpdateSignal();
  EXPECT_TRUE(weak.expired()) << "both jobs let go";
}

TEST_F(SoundApiTest, AZeroFadeBackgroundHoldsThePlayerWhileItPlays) {
  ASSERT_EQ(Run("s <- torvan.StreamingSoundPlayer(); s.Open(ogg, true); s.Play(); s.FadeBackground(0, 1.0);"),
            "");
  std::weak_ptr<Brel::StreamingSoundPlayer> weak = Native<StreamingSoundPlayer>("s");
  ASSERT_EQ(Run("s = null;"), "");
  EXPECT_FLOAT_EQ(weak.lock()->GetVolume(), 0.0f);
  for (int i = 0; i < 3; ++i) FireUpdateSignal();
  ASSERT_FALSE(weak.expired()) << "still playing, silently";
  weak.lock()->Stop();
  FireUpdateSignal();
  EXPECT_TRUE(weak.expired());
}

TEST_F(SoundApiTest, EffectsPlayOnceWithinTwoTicks) {
  ASSERT_EQ(Run("p <- torvan.SoundPlayer(); p.Open(wave);"), "");
  Ticks(3);
  Brel::SoundBuffer& buffer = Native<SoundPlayer>("p")->GetBuffer()->Buffer();
  ASSERT_EQ(Run("p.Play(1);"), "");
  EXPECT_TRUE(Playing(buffer)) << "bools by truth";
  buffer.Stop();
  ASSERT_EQ(Run("p.Play(true);"), "");
  EXPECT_FALSE(Playing(buffer));
}

}  // namespace
}  // namespace Torvan
