// The effect layer (layer kind 6): its record as the writer lays it out and the layer reads it, the
// tasks a controller makes of it (start, stop, pause, follow, draw, end) and a set loaded in the
// background while the game thread starts effects.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "animation_files.h"
#include "bridge_fixture.h"
#include "effects/bridge/effect_layer.h"
#include "effects/kinds/play/eft_base.h"
#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "host/script/script_callbacks.h"
#include "host/threads/engine_signals.h"
#include "host/threads/worker_threads.h"
#include "platform/services/debug_output.h"

namespace bridge_test {
namespace {

using Torvan::OvLayer;

class EffectLayers : public EffectBridge {
 protected:
  void SetUp() override {
    EffectBridge::SetUp();
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) {
      std::lock_guard lock(debugMutex_);
      debug_ += text;
    });
  }
  void TearDown() override {
    script_.disconnect();
    controller_.reset();  // its tasks before the bridge
    set_.reset();
    vemra::platform::RemoveDebugOutputSink();
    EffectBridge::TearDown();
  }

  // "a.eft" never ends; "fade.eft" keeps until stopped, then fades for 4 frames; "none.eft" makes no task.
  void StartLayers() { StartWithStopAndNoTask(4); }

  // A set of one take (id 1) of `keyFrames` one-frame key frames over `layer`.
  static as::AnimSetFile SetOf(const as::AnimEffectLayer& layer, int keyFrames = 16) {
    as::AnimTake take{.id = 1, .loop = 0};
    for (int i = 0; i < keyFrames; ++i) take.keyFrames.push_back({.duration = 1});
    take.layers = {as::WriteEffectLayer(layer)};
    as::AnimSetFile set;
    set.takes = {take};
    return set;
  }
  std::string WriteSet(const as::AnimSetFile& set, const std::string& name = "fx.anm") {
    return folder_.Write(name, as::WriteAnimationSet(set));
  }
  // Loads the set on the game thread; null when the load fails.
  std::shared_ptr<Torvan::AnimationSet2D> LoadSet(const as::AnimEffectLayer& layer) {
    auto set = std::make_shared<Torvan::AnimationSet2D>();
    if (!set->Load(WriteSet(SetOf(layer)).c_str(), nullptr, animationKinds_)) return nullptr;
    return set;
  }
  static const OvLayer& LayerOf(const Torvan::AnimationSet2D& set) {
    return *static_cast<const OvLayer*>(set.FindTake(1)->layers.at(0));
  }
  // A controller playing take 1 of a set with `layer`, advanced by the script update (signal group 2)
  // while `advance_` is true.
  void Play(const as::AnimEffectLayer& layer) {
    set_ = LoadSet(layer);
    ASSERT_NE(set_, nullptr);
    controller_ = std::make_shared<Torvan::AnimationController2D>(nullptr, set_);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    script_ = Brel::ConnectGrouped(Torvan::UpdateSignal, 2, [this] {
      if (advance_ && controller_) controller_->Update();
    });
  }
  const OvLayer::Task& LayerTask() const {
    return *static_cast<const OvLayer::Task*>(controller_->Tasks()[0]);
  }
  Ov::cEftGroup* LayerGroup() const { return api_->Effect().find(LayerTask().GroupId()); }
  std::string Debug() {
    std::lock_guard lock(debugMutex_);
    return debug_;
  }

  std::shared_ptr<Torvan::AnimationSet2D> set_;
  std::shared_ptr<Torvan::AnimationController2D> controller_;
  Brel::SignalConnection script_;
  bool advance_ = true;
  std::mutex debugMutex_;
  std::string debug_;
};

float AgeOf(const Ov::cEftGroup* group) { return static_cast<const Ov::tEftBase*>(group->tasks.at(0))->age; }

TEST_F(EffectLayers, TheRecordKeepsItsByteLayoutAndReadsIntoTheLayer) {
  StartLayers();
  as::AnimEffectLayer layer{.color = 0x11223344, .effect = "a.eft", .startFrame = 3, .stopFrame = 10};
  layer.transform[12] = 8;
  layer.transform[1] = -0.5f;
  const as::Bytes body = as::WriteEffectLayer(layer).body;
  ASSERT_EQ(body.size(), 4u + 64 + 4 + 5 + 4);
  EXPECT_EQ(as::Bytes(body.begin(), body.begin() + 4), (as::Bytes{0x11, 0x22, 0x33, 0x44}));
  float row0col1 = 0;
  std::memcpy(&row0col1, body.data() + 4 + 4, 4);
  EXPECT_EQ(row0col1, -0.5f);
  EXPECT_EQ(as::Bytes(body.begin() + 68, body.begin() + 72), (as::Bytes{5, 0, 0, 0}));
  EXPECT_EQ(std::string(body.begin() + 72, body.begin() + 77), "a.eft");
  EXPECT_EQ(as::Bytes(body.begin() + 77, body.end()), (as::Bytes{3, 0, 10, 0}));

  const auto set = LoadSet(layer);
  ASSERT_NE(set, nullptr);
  const OvLayer& read = LayerOf(*set);
  EXPECT_EQ(read.startFrame, 3);
  EXPECT_EQ(read.stopFrame, 10);
  EXPECT_EQ(read.layerMatrix.m[3][0], 8.0f);
  EXPECT_EQ(read.layerMatrix.m[0][1], -0.5f);
  EXPECT_EQ(read.layerMatrix.m[3][3], 1.0f);
  EXPECT_EQ(read.definition, api_->EffectByName("a.eft"));
  EXPECT_EQ(api_->EffectById(Torvan::EffectAPI::kFileByNameOnly), nullptr);  // filed by name only
}

TEST_F(EffectLayers, AnEffectThatCannotLoadGivesFramesThatNeverCome) {
  StartLayers();
  for (const char* name : {"missing.eft", "../data/effect/a.eft", "/data/effect/a.eft", ""}) {
    const auto set = LoadSet({.effect = name, .startFrame = 0, .stopFrame = 4});
    ASSERT_NE(set, nullptr) << name;
    const OvLayer& read = LayerOf(*set);
    EXPECT_EQ(read.startFrame, OvLayer::kNever) << name;
    EXPECT_EQ(read.stopFrame, OvLayer::kNever) << name;
    EXPECT_EQ(read.definition, nullptr) << name;
  }
  EXPECT_NE(Debug().find("refused"), std::string::npos) << Debug();
}

TEST_F(EffectLayers, ANameLongerThanItsRecordFailsTheLoad) {
  StartLayers();
  for (std::uint32_t length : {6u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const auto set = LoadSet({.effect = "a.eft", .nameLength = length});
    EXPECT_EQ(set, nullptr) << length;
  }
  EXPECT_NE(Debug().find("runs past the record"), std::string::npos) << Debug();
  // A record cut inside its frames fails too.
  as::AnimSetFile cut = SetOf({.effect = "a.eft"});
  as::AnimLayerRecord& record = cut.takes[0].layers[0];
  record.body.resize(record.body.size() - 2);
  EXPECT_FALSE(std::make_shared<Torvan::AnimationSet2D>()->Load(WriteSet(cut, "cut.anm").c_str(), nullptr,
                                                                animationKinds_));
}

TEST_F(EffectLayers, AStartFrameOfZeroStartsWithTheTask) {
  StartLayers();
  Play({.effect = "a.eft", .startFrame = 0});
  ASSERT_NE(LayerTask().GroupId(), 0);
  Ov::cEftGroup* group = LayerGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->attachment.parentMatrix, &LayerTask().FollowMatrix());
  EXPECT_NE(group->user, nullptr);
  EXPECT_EQ(static_cast<const Torvan::OvLayerEffectLink*>(group->user)->updateBits, 0u);
}

TEST_F(EffectLayers, StartsAtFrameThreeAndStopsFromFrameTen) {
  StartLayers();
  Play({.effect = "fade.eft", .startFrame = 3, .stopFrame = 10});
  std::vector<int> started;
  int stoppedAt = -1;
  for (int frame = 0; frame < 16 && stoppedAt < 0; ++frame) {
    Frame();
    if (LayerTask().GroupId() == 0) continue;
    if (started.empty()) started.push_back(controller_->keyFrame);
    const Ov::cEftGroup* group = LayerGroup();
    ASSERT_NE(group, nullptr) << controller_->keyFrame;
    const auto* task = static_cast<const Ov::tEftBase*>(group->tasks.at(0));
    if (task->phase == Ov::tEftBase::kFadeOut) stoppedAt = controller_->keyFrame;
  }
  EXPECT_EQ(started, std::vector<int>{3});
  EXPECT_EQ(stoppedAt, 10);
  for (int frame = 0; frame < 20 && LayerGroup(); ++frame) Frame();
  EXPECT_EQ(LayerGroup(), nullptr);  // the fade ended the group
  EXPECT_EQ(api_->Stats().liveGroups, 0u);
}

TEST_F(EffectLayers, AControllerNotUpdatedLeavesTheEffectPaused) {
  StartLayers();
  Play({.effect = "a.eft", .startFrame = 0});
  Frame();
  Frame();
  const float running = AgeOf(LayerGroup());
  EXPECT_GT(running, 0.0f);
  advance_ = false;
  Frame();
  Frame();
  EXPECT_EQ(AgeOf(LayerGroup()), running);
  advance_ = true;
  Frame();
  EXPECT_GT(AgeOf(LayerGroup()), running);
}

TEST_F(EffectLayers, MovingTheControllerMovesTheEffectInTheSameFrame) {
  StartLayers();
  as::AnimEffectLayer layer{.effect = "a.eft"};
  layer.transform[12] = 4;  // four to the right of the controller
  Play(layer);
  const Ov::cEftGroup* group = LayerGroup();
  ASSERT_NE(group, nullptr);
  const Brel::MATRIX moved = Brel::MatrixTranslation(30, 40, 5);
  controller_->SetWorldTransform(&moved);
  const Ov::Vec3 at = group->attachment.getPosition();
  EXPECT_FLOAT_EQ(at.x, 34.0f);
  EXPECT_FLOAT_EQ(at.y, 40.0f);
  EXPECT_FLOAT_EQ(at.z, 5.0f);
}

TEST_F(EffectLayers, TheControllerDrawsItsEffectAndDestroyingTheTaskKillsTheGroup) {
  StartLayers();
  Play({.effect = "a.eft"});
  Frame();
  const int id = LayerTask().GroupId();
  controller_->Render();
  EXPECT_EQ(DrawnTask::Drawn(), std::vector<int>{id});
  Ov::cEftGroup* group = LayerGroup();
  controller_.reset();
  EXPECT_TRUE(group->dead);
  EXPECT_FALSE(group->attachment.hasParent());  // it no longer reads the task's matrix
  Frame();
  EXPECT_EQ(api_->Effect().find(id), nullptr);
  EXPECT_EQ(api_->Stats().liveGroups, 0u);
}

TEST_F(EffectLayers, ARequestThatMakesNoGroupIsNotRepeated) {
  StartLayers();
  Play({.effect = "none.eft", .startFrame = 2});
  for (int frame = 0; frame < 3; ++frame) Frame();
  const std::int32_t ids = api_->Effect().groupIdCounter.load();
  EXPECT_GT(ids, 0);  // the request was made
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(api_->Effect().groupIdCounter.load(), ids);
  EXPECT_EQ(LayerTask().GroupId(), 0);
}

TEST_F(EffectLayers, TheKindLeavesTheRegistryWithTheBridge) {
  StartLayers();
  EXPECT_NE(animationKinds_.layers.Find(OvLayer::kKind), nullptr);
  Torvan::TerminateEffectAPI(api_);
  EXPECT_EQ(animationKinds_.layers.Find(OvLayer::kKind), nullptr);
}

// A set read on the job thread loads its effect there while the game thread loads and starts effects.
TEST_F(EffectLayers, ABackgroundSetLoadReadsItsEffectBesideTheGameThread) {
  std::vector<vemra::pak::SourceFile> files;
  for (int i = 0; i < 8; ++i) files.push_back({"data/effect/g" + std::to_string(i) + ".eft", Drawn()});
  files.push_back({"data/effect/layer.eft", Drawn()});
  Start(files);
  as::AnimSetFile file;
  for (std::uint32_t id = 1; id <= 8; ++id) {
    as::AnimSetFile one = SetOf({.effect = "layer.eft"}, 2);
    one.takes[0].id = id;
    file.takes.push_back(one.takes[0]);
  }
  const std::string path = WriteSet(file);
  ASSERT_EQ(RunMain("s <- torvan.graphics.CreateCommandSlot(\"fx\"); v <- torvan.Vector3()"), "");
  Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
  Brel::InitializeWorkerThreads({});
  auto set = std::make_shared<Torvan::AnimationSet2D>();
  HSQOBJECT none;
  sq_resetobject(&none);
  set->LoadBackground(path.c_str(), nullptr, animationKinds_, vm_, none, none);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(api_->LoadEffect("g" + std::to_string(i) + ".eft", std::uint32_t(i + 1)));
    EXPECT_EQ(RunMain("torvan.effect.Create(" + std::to_string(i + 1) + ", v, null, s, 0, 1)"), "");
    Frame();
  }
  for (int i = 0; i < 5000 && set->Takes().empty(); ++i) {
    Frame();
    if (set->Takes().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Brel::FinalizeWorkerThreads();
  Torvan::ShutdownScriptCallbacks();
  ASSERT_EQ(set->Takes().size(), 8u);
  EXPECT_EQ(LayerOf(*set).definition, api_->EffectByName("layer.eft"));
  EXPECT_NE(LayerOf(*set).definition, nullptr);
  EXPECT_EQ(api_->Effect().groups.size(), 8u);
}

}  // namespace
}  // namespace bridge_test
