#include "sound/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/audio/sound_types.h"
#include "player_fixture.h"

namespace Brel {
namespace {

// A child that only records what its group tells it.
class RecordingVolume : public IVolume {
 public:
  float GetVolume() override { return own * parent; }
  void SetVolume(float v) override { own = ClampVolume(v); }
  void SetParentVolume(float v) override { parent = ClampVolume(v); }
  float own = 1.0f;
  float parent = 1.0f;
};

TEST(DeviceVolumeTest, LinearVolumesToHundredthsOfADecibelAndWhatIsHeard) {
  struct Case {
    float volume;
    std::int32_t device;
    float gain;  // the mixer's gain for that device volume
  };
  const Case cases[] = {
      {1.0f, 0, 1.0f},           {0.5f, -1000, 0.316228f},
      {0.1f, -3322, 0.0218273f}, {0.0021f, -8895, 0.0000356862f},
      {0.002f, -10000, 0.0f},    {0.0f, -10000, 0.0f},
      {-1.0f, -10000, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceVolume(c.volume), c.device) << c.volume;
    EXPECT_NEAR(vemra::platform::audio::GainOfVolume(DeviceVolume(c.volume)), c.gain, c.gain * 0.001f + 1e-9f)
        << c.volume;
  }
}

TEST(DeviceVolumeTest, ClampingTakesNotANumberAsFull) {
  const std::pair<float, float> cases[] = {{-0.5f, 0.0f},
                                           {0.25f, 0.25f},
                                           {1.5f, 1.0f},
                                           {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                                           {std::numeric_limits<float>::infinity(), 1.0f}};
  for (const auto& [in, out] : cases) EXPECT_EQ(ClampVolume(in), out) << in;
}

TEST(VolumeControllerTest, NestedGroupsMultiplyAndChangesReachTheLeaves) {
  auto outer = std::make_shared<VolumeController>();
  auto inner = std::make_shared<VolumeController>();
  auto player = std::make_shared<RecordingVolume>();
  outer->SetVolume(0.5f);
  inner->SetVolume(0.5f);
  outer->Add(inner);
  inner->Add(player);
  EXPECT_FLOAT_EQ(player->GetVolume(), 0.25f) << "set at once by Add";
  outer->SetVolume(1.0f);
  EXPECT_FLOAT_EQ(player->GetVolume(), 0.5f) << "through the inner group";
  outer->SetParentVolume(0.2f);
  EXPECT_FLOAT_EQ(player->GetVolume(), 0.1f);
  EXPECT_FLOAT_EQ(inner->GetVolume(), 0.1f);
}

TEST(VolumeControllerTest, ReleasedChildrenAreDroppedAtPropagationAndAtEverySixtyFourthAdd) {
  auto group = std::make_shared<VolumeController>();
  auto kept = std::make_shared<RecordingVolume>();
  group->Add(kept);
  {
    auto gone = std::make_shared<RecordingVolume>();
    group->Add(gone);
  }
  EXPECT_EQ(group->ChildEntries(), 2u);
  group->SetVolume(0.5f);
  EXPECT_EQ(group->ChildEntries(), 1u) << "propagation met the released child";
  EXPECT_FLOAT_EQ(kept->parent, 0.5f);

  // Adds 3..63 of released children pile up; the 64th Add purges them before appending.
  for (int i = 3; i <= 63; ++i) group->Add(std::make_shared<RecordingVolume>());
  EXPECT_EQ(group->ChildEntries(), 62u);
  group->Add(std::make_shared<RecordingVolume>());
  EXPECT_EQ(group->ChildEntries(), 2u) << "the kept child and the one just added";
}

TEST(VolumeControllerTest, AGroupInsideItselfNeitherHangsNorOverflows) {
  auto group = std::make_shared<VolumeController>();
  auto player = std::make_shared<RecordingVolume>();
  group->Add(player);
  group->Add(group);
  group->SetVolume(0.5f);
  EXPECT_LT(player->GetVolume(), 0.5f);
}

// Each extra path back into a cycle doubles the walks at every level; these took 2^64 of them.
TEST(VolumeControllerTest, GroupsReachedTwiceThroughCyclesStillReturn) {
  struct Arrangement {
    const char* name;
    void (*build)(const std::shared_ptr<VolumeController>& a, const std::shared_ptr<VolumeController>& b);
  };
  const Arrangement arrangements[] = {
      {"twice inside itself",
       [](const auto& a, const auto&) {
         a->Add(a);
         a->Add(a);
       }},
      {"inside itself and inside its child",
       [](const auto& a, const auto& b) {
         a->Add(a);
         a->Add(b);
         b->Add(a);
       }},
  };
  for (const Arrangement& arrangement : arrangements) {
    auto a = std::make_shared<VolumeController>();
    auto b = std::make_shared<VolumeController>();
    auto player = std::make_shared<RecordingVolume>();
    a->Add(player);
    arrangement.build(a, b);
    a->SetVolume(0.5f);
    EXPECT_LT(player->GetVolume(), 0.5f) << arrangement.name;
  }
}

class VolumeFadeTest : public vemra::testing::NullDeviceTest {};

TEST_F(VolumeFadeTest, FadesFollowTheirCurveOnTheSoundClock) {
  struct Case {
    float curve;
    std::int64_t atMs;
    float expected;
  };
  const Case cases[] = {
      {1.0f, 0, 1.0f},      {1.0f, 500, 0.75f},
      {2.0f, 500, 0.875f},  {0.5f, 250, 0.75f},
      {1.0f, 999, 0.5005f}, {1.0f, 1000, 0.5f},
      {1.0f, 5000, 0.5f},   {std::numeric_limits<float>::quiet_NaN(), 500, 1.0f}};  // clamped like any volume
  for (const Case& c : cases) {
    AtMs(10000);
    auto group = std::make_shared<VolumeController>();
    auto child = std::make_shared<RecordingVolume>();
    group->Add(child);
    group->Fade(0.5f, 1000, c.curve);
    AtMs(10000 + c.atMs);
    Ticks(1);
    EXPECT_NEAR(group->GetVolume(), c.expected, 1e-4f) << c.curve << " at " << c.atMs;
    EXPECT_FLOAT_EQ(child->parent, group->GetVolume()) << "each fade tick propagates";
  }
}

TEST_F(VolumeFadeTest, ANewFadeStartsFromTheCurrentVolumeAndAZeroFadeWaitsForATick) {
  AtMs(0);
  auto group = std::make_shared<VolumeController>();
  group->Fade(0.0f, 1000, 1.0f);
  AtMs(500);
  Ticks(1);
  EXPECT_FLOAT_EQ(group->GetVolume(), 0.5f);
  group->Fade(1.0f, 1000, 1.0f);  // replaces the first
  AtMs(1000);
  Ticks(1);
  EXPECT_FLOAT_EQ(group->GetVolume(), 0.75f) << "from 0.5 halfway to 1, not the first fade's end";
  group->Fade(0.2f, 0, 1.0f);
  EXPECT_FLOAT_EQ(group->GetVolume(), 0.75f) << "nothing before the next tick";
  Ticks(1);
  EXPECT_FLOAT_EQ(group->GetVolume(), 0.2f);
  Ticks(1);
  EXPECT_TRUE(SoundSignal.empty()) << "the job ended itself";
}

TEST_F(VolumeFadeTest, AReleasedGroupEndsItsFade) {
  auto group = std::make_shared<VolumeController>();
  auto child = std::make_shared<RecordingVolume>();
  group->Add(child);
  group->Fade(0.0f, 1000, 1.0f);
  group.reset();
  AtMs(500);
  Ticks(2);
  EXPECT_TRUE(SoundSignal.empty());
  EXPECT_FLOAT_EQ(child->parent, 1.0f);
}

}  // namespace
}  // namespace Brel
