// AnimationSet2D: version-17 files written with the vemra-assets writer, the staging of loads, the
// texture table, the binders, background loads and the script classes.

#include "framework/actor/animation_api.h"
#include "framework/animation/sets/animation_2d_script.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "host/package/package_set.h"
#include "host/script/script_callbacks.h"
#include "host/threads/engine_signals.h"
#include "host/threads/worker_threads.h"
#include "platform/services/debug_output.h"
#include "script_eval.h"
#include "set_files.h"
#include "support/render/graphics_fixture.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace animation_test {
namespace {

using ::testing::HasSubstr;
using Torvan::Actor2DTakeData;
using Torvan::AnimationSet2D;

class AnimationSet2DTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    RegisterProbeLayer(kinds_);
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) {
      std::lock_guard lock(debugMutex_);
      debug_ += text;
    });
  }
  void TearDown() override {
    vemra::platform::RemoveDebugOutputSink();
    GraphicsModuleTest::TearDown();
  }

  std::string Write(const std::string& name, const assets::AnimSetFile& file) {
    folder_.Write(name, assets::WriteAnimationSet(file));
    return name;
  }
  std::shared_ptr<AnimationSet2D> NewSet() { return std::make_shared<AnimationSet2D>(); }
  bool Load(AnimationSet2D& set, const assets::AnimSetFile& file, const std::string& name = "set.anm") {
    return set.Load(Write(name, file).c_str(), nullptr, kinds_);
  }
  std::string Debug() {
    std::lock_guard lock(debugMutex_);
    return debug_;
  }
  static const ProbeLayer& Probe(const Actor2DTakeData* take, std::size_t index = 0) {
    return *static_cast<const ProbeLayer*>(take->layers.at(index));
  }
  std::uint16_t ProbeWidth(const AnimationSet2D& set, std::uint32_t id) {
    const auto& texture = Probe(set.FindTake(id)).texture;
    return texture ? texture->width : 0;
  }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::mutex debugMutex_;
  std::string debug_;
};

std::vector<const Actor2DTakeData*> TakeAddresses(const AnimationSet2D& set) {
  std::vector<const Actor2DTakeData*> takes;
  for (const Actor2DTakeData& take : set.Takes()) takes.push_back(&take);
  return takes;
}

TEST_F(AnimationSet2DTest, ContinuingTakesChainInFileOrderAndAFirstOneHeadsItsOwnChain) {
  assets::AnimSetFile file;
  file.takes = {Take(assets::kContinuesPreviousTake), Take(5, 0), Take(assets::kContinuesPreviousTake),
                Take(assets::kContinuesPreviousTake), Take(7)};
  auto set = NewSet();
  ASSERT_TRUE(Load(*set, file));
  const auto takes = TakeAddresses(*set);
  ASSERT_EQ(takes.size(), 5u);
  EXPECT_EQ(set->TakeTable().size(), 2u);
  EXPECT_EQ(set->FindTake(5), takes[1]);
  EXPECT_EQ(set->FindTake(7), takes[4]);
  EXPECT_EQ(takes[0]->previous, nullptr);
  EXPECT_EQ(takes[0]->next, nullptr);
  EXPECT_EQ(takes[1]->next, takes[2]);
  EXPECT_EQ(takes[2]->next, takes[3]);
  EXPECT_EQ(takes[3]->previous, takes[2]);
  EXPECT_EQ(takes[2]->previous, takes[1]);
  EXPECT_EQ(takes[3]->next, nullptr);
  EXPECT_EQ(takes[4]->previous, nullptr);
  EXPECT_EQ(takes[1]->keyFrameCount, 0);  // K = 0: no key frames, length 0
  EXPECT_EQ(takes[1]->length, 0u);
  EXPECT_EQ(takes[1]->keyFrames, nullptr);
}

TEST_F(AnimationSet2DTest, KeyFramesCarryTimesVariablesRotatedShapesAndPoints) {
  assets::AnimTake take = Take(1, 2);
  take.variables = {7, 65535};
  take.loop = 3;
  take.keyFrames[0].duration = 3;
  take.keyFrames[0].variables[23] = -4;
  take.keyFrames[0].flags = {0x80000001u, 2};
  take.keyFrames[0].shapeCount = 5;  // more room than the groups use
  take.keyFrames[0].shapeGroups[0] = {{.kind = 0, .extentA = 2, .extentB = 3, .x = 10, .y = 0, .angle = 90}};
  take.keyFrames[0].shapeGroups[2] = {{.kind = 1, .extentA = 4, .extentB = 4, .x = 1, .y = 2},
                                      {.kind = 7, .extentA = 5, .extentB = 6, .x = -1, .y = 0}};
  take.keyFrames[0].points = {{70000, -3}};
  take.keyFrames[1].duration = 2;
  assets::AnimSetFile file;
  file.takes = {take};
  auto set = NewSet();
  ASSERT_TRUE(Load(*set, file));
  const Actor2DTakeData& loaded = *set->FindTake(1);
  EXPECT_EQ(loaded.variables[0], 7);
  EXPECT_EQ(loaded.variables[1], 65535);
  EXPECT_EQ(loaded.loop, 3);
  ASSERT_EQ(loaded.keyFrameCount, 2);
  EXPECT_EQ(loaded.length, 500u);
  const Torvan::Animation2DKeyFrameData& first = loaded.keyFrames[0];
  EXPECT_EQ(first.endTime, 300u);
  EXPECT_EQ(loaded.keyFrames[1].endTime, 500u);
  EXPECT_EQ(first.variables[23], -4);
  EXPECT_EQ(first.flags[0], 0x80000001u);
  EXPECT_EQ(first.shapeGroupEnds[0], 1);
  EXPECT_EQ(first.shapeGroupEnds[1], 1);
  EXPECT_EQ(first.shapeGroupEnds[2], 3);
  const Brel::MATRIX box = first.shapes[0].Transform();
  EXPECT_NEAR(box.m[3][0], 0, 1e-4);  // (10, 0) turned by 90 degrees
  EXPECT_NEAR(box.m[3][1], 10, 1e-4);
  EXPECT_EQ(box.m[3][3], 0);
  EXPECT_NEAR(box.m[0][1], 1, 1e-6);
  EXPECT_NEAR(box.m[1][0], -1, 1e-6);
  EXPECT_NEAR(box.m[0][0], 0, 1e-6);
  EXPECT_EQ(box.m[2][2], 1);
  EXPECT_EQ(first.shapes[0].radius, 1);
  EXPECT_EQ(first.shapes[1].radius, 4);  // kind 1 takes extent a
  EXPECT_EQ(first.shapes[1].Transform().m[3][1], 2);
  EXPECT_EQ(first.shapes[1].Transform().m[0][0], 1);  // angle 0: no turn
  EXPECT_EQ(first.shapes[2].radius, 1);
  ASSERT_EQ(first.pointCount, 1);
  EXPECT_EQ(first.points[0].x, std::int16_t(70000 & 0xFFFF));
  EXPECT_EQ(first.points[0].y, -3);
  EXPECT_EQ(loaded.keyFrames[1].shapes, nullptr);
  EXPECT_EQ(loaded.keyFrames[1].points, nullptr);
}

TEST_F(AnimationSet2DTest, AliasesResolveAgainstTheMergedTableAndASecondLoadDoublesTheTakes) {
  assets::AnimSetFile first;
  first.takes = {Take(5), Take(8)};
  first.aliases = {{9, 5}, {11, 99}};
  auto set = NewSet();
  ASSERT_TRUE(Load(*set, first, "first.anm"));
  EXPECT_EQ(set->FindTake(9), set->FindTake(5));
  EXPECT_EQ(set->FindTake(11), nullptr);  // a missing target is ignored
  const Actor2DTakeData* earlierFive = set->FindTake(5);

  assets::AnimSetFile second;
  second.takes = {Take(6)};
  second.aliases = {{12, 5}, {9, 6}};
  ASSERT_TRUE(Load(*set, second, "second.anm"));
  EXPECT_EQ(set->FindTake(12), earlierFive);  // a target from the earlier load
  EXPECT_EQ(set->FindTake(9), set->FindTake(6));

  ASSERT_TRUE(Load(*set, first, "first.anm"));
  EXPECT_EQ(set->Takes().size(), 5u);
  EXPECT_EQ(set->FindTake(5), TakeAddresses(*set)[3]);  // ids lead to the second copy
  EXPECT_EQ(set->FindTake(9), set->FindTake(5));
  EXPECT_NE(set->FindTake(5), earlierFive);
}

TEST_F(AnimationSet2DTest, TextureTableClipsPicturesAndLayerRecordsKeepTheirFraming) {
  folder_.Write("anim/wide.png", assets::WritePng(assets::Rgba(64, 8)));
  folder_.Write("anim/narrow.png", assets::WritePng(assets::Rgba(20, 8)));
  folder_.Write("anim/texture/eighth.png", assets::WritePng(assets::Rgba(8, 4)));
  assets::AnimSetFile file;
  file.resources.push_back(
      {.textures = {
           {.kind = 1, .name = "wide.png", .widthLessOne = 31, .heightLessOne = 7},
           {.kind = 1, .name = "narrow.png", .widthLessOne = 31, .heightLessOne = 7},
           {.kind = 1, .name = "wide.png", .x = 64, .widthLessOne = 31, .heightLessOne = 7},
           {.kind = 1, .name = "wide.png", .x = -1, .widthLessOne = 31, .heightLessOne = 7},
           {.kind = 0, .name = "texture\\eighth.png"},
           {.kind = 77},
           {.kind = 128, .name = "anim/wide.png"},
           {.kind = 1, .name = "wide.png", .x = 60, .y = 2, .widthLessOne = 31, .heightLessOne = 31}}});
  for (std::uint32_t i = 0; i < 8; ++i) file.takes.push_back(Take(i, 1, {ProbeRecord(i, 0, 0)}));
  // An unknown kind's body is skipped by its size; the record after it reads normally.
  file.takes.push_back(Take(20, 1, {{.kind = 4, .body = assets::Bytes(12, 0xEE)}, ProbeRecord(0, 3, 0)}));
  // A body longer than its layer reads: the rest is skipped, the next record reads where the size says.
  assets::AnimLayerRecord longer = ProbeRecord(0, 1, 0);
  longer.body.insert(longer.body.end(), {1, 2, 3, 4, 5});
  file.takes.push_back(Take(21, 1, {longer, ProbeRecord(0, 7, 0)}));
  auto set = NewSet();
  ASSERT_TRUE(Load(*set, file, "anim/set.anm"));
  const std::uint16_t expected[8] = {32, 20, 0, 0, 8, 0, 64, 4};
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ProbeWidth(*set, i), expected[i]) << "entry " << i;
  EXPECT_EQ(Probe(set->FindTake(7)).texture->height, 6);  // clipped at the picture's bottom
  ASSERT_EQ(set->FindTake(20)->layers.size(), 1u);
  EXPECT_EQ(Probe(set->FindTake(20)).x, 3);
  EXPECT_EQ(Probe(set->FindTake(21), 1).x, 7);
}

TEST_F(AnimationSet2DTest, TextureNamesStayInsideThePackagesAndTheirFolders) {
  folder_.Write("secret.png", assets::WritePng(assets::Rgba(8, 8)));
  folder_.Write("data/anim/inside.png", assets::WritePng(assets::Rgba(16, 8)));
  Brel::PackageSet packages;
  ASSERT_TRUE(packages.RegisterDirectory("data"));
  packages.SetCurrent();
  assets::AnimSetFile file;
  file.resources.push_back({.textures = {{.kind = 0, .name = "inside.png"},
                                         {.kind = 0, .name = "../../secret.png"},
                                         {.kind = 128, .name = "secret.png"},
                                         {.kind = 128, .name = folder_ / "secret.png"},
                                         {.kind = 128, .name = "data/anim/inside.png"}}});
  for (std::uint32_t i = 0; i < 5; ++i) file.takes.push_back(Take(i, 1, {ProbeRecord(i, 0, 0)}));
  auto set = NewSet();
  ASSERT_TRUE(Load(*set, file, "data/anim/set.anm"));
  const std::uint16_t expected[5] = {16, 0, 0, 0, 16};
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(ProbeWidth(*set, i), expected[i]) << "entry " << i;
}

TEST_F(AnimationSet2DTest, BindersBindReferenceTexturesOnceAndWriteOffsetsAndSizes) {
  folder_.Write("wide_b.png", assets::WritePng(assets::Rgba(64, 8)));
  folder_.Write("narrow_b.png", assets::WritePng(assets::Rgba(20, 4)));
  assets::AnimSetFile file;
  file.references = {{true, 1}, {true, 2}, {false, 3}};
  file.resources.push_back(
      {.textures = {{.kind = 128, .name = "wide_b.png"}, {.kind = 128, .name = "narrow_b.png"}}});
  file.takes = {Take(1, 1, {ProbeRecord(0, 5, 6, 3)}), Take(2, 1, {ProbeRecord(1, -2, 0)}), Take(3, 1)};
  auto set = NewSet();
  ASSERT_TRUE(Load(*set, file));
  ASSERT_EQ(set->Binders().size(), 16u);
  EXPECT_EQ(Probe(set->FindTake(1)).binder, &set->Binders()[3]);

  auto call = [&](std::size_t binder) {
    std::vector<float> out(8, -100);
    set->Binders()[binder](out.data());
    return out;
  };
  EXPECT_THAT(call(0), ::testing::ElementsAre(-5, -6, 64, 8, -100, -100, -100, -100));
  EXPECT_THAT(call(1), ::testing::ElementsAre(2, 0, 20, 4, -100, -100, -100, -100));
  const std::vector<float> untouched(8, -100);
  for (std::size_t binder : {2u, 4u, 5u, 15u}) EXPECT_EQ(call(binder), untouched) << binder;
  graphics_test::Gfx::ResetStateCache();
  const std::size_t before = Log().size();
  EXPECT_THAT(call(3), ::testing::ElementsAre(-5, -6, 64, 8, 2, 0, 20, 4));
  call(3);
  std::vector<std::string> bound(Log().begin() + before, Log().end());
  EXPECT_EQ(std::count_if(bound.begin(), bound.end(),
                          [](const std::string& line) { return line.starts_with("SetPSShaderResource 1 "); }),
            1);
  EXPECT_EQ(std::count_if(bound.begin(), bound.end(),
                          [](const std::string& line) { return line.starts_with("SetPSShaderResource 2 "); }),
            1);
  EXPECT_NE(Bound().psResources[1], nullptr);
  EXPECT_NE(Bound().psResources[2], nullptr);

  // A later load keeps every binder where it was and rebuilds them from the new reference ids.
  const Torvan::TextureBinder* third = &set->Binders()[3];
  assets::AnimSetFile other;
  other.references = {{true, 2}};
  ASSERT_TRUE(Load(*set, other, "other.anm"));
  EXPECT_EQ(&set->Binders()[3], third);
  EXPECT_THAT(call(0), ::testing::ElementsAre(2, 0, 20, 4, -100, -100, -100, -100));
  EXPECT_EQ(call(3), untouched);
}

// Composite sprites call a binder's hook where it stands; a binder moved away from leaves none behind
// whose callable may be gone, and copies share one callable.
TEST(TextureBinderTest, CopiesShareTheCallableAndAMovedFromBinderIsEmpty) {
  struct Counter {
    int* calls;
    void operator()(float* out) const { out[0] = float(++*calls); }
  };
  int calls = 0;
  Torvan::TextureBinder binder = Counter{&calls};
  const Torvan::TextureBinder copy = binder;
  ASSERT_NE(copy.Target<Counter>(), nullptr);
  EXPECT_EQ(copy.Target<Counter>(), binder.Target<Counter>());
  using Other = decltype([](float*) {});
  EXPECT_EQ(copy.Target<Other>(), nullptr);

  float out[8] = {};
  const Torvan::CompositeConstantsHook& hook = copy;
  hook.write(hook.context, out);
  EXPECT_EQ(out[0], 1);

  Torvan::TextureBinder moved = std::move(binder);
  EXPECT_FALSE(binder);  // what a move leaves behind is the point
  EXPECT_EQ(binder.context, nullptr);
  binder(out);
  EXPECT_EQ(calls, 1);
  Torvan::TextureBinder assigned;
  EXPECT_FALSE(assigned);
  assigned = std::move(moved);
  EXPECT_FALSE(moved);
  assigned(out);
  EXPECT_EQ(out[0], 2);
}

// Each case spoils a good file; the load fails, the set keeps what it had and one debug line says why.
TEST_F(AnimationSet2DTest, MalformedFilesLeaveTheSetAsItWasAndSayWhereAndWhy) {
  auto good = [] {
    assets::AnimSetFile file;
    file.takes = {Take(1, 2, {ProbeRecord(0, 0, 0)})};
    file.takes[0].keyFrames[0].shapeGroups[0] = {{.kind = 0, .extentA = 1, .extentB = 1}};
    return file;
  };
  struct Case {
    const char* name;
    std::function<void(assets::AnimSetFile&)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"more than 255 key frames", [](auto& f) { f.takes[0].keyFrameCount = 256; },
       "more than 255 key frames"},
      {"K beyond the file", [](auto& f) { f.takes[0].keyFrameCount = 200; }, "key frame count exceeds"},
      {"groups beyond S", [](auto& f) { f.takes[0].keyFrames[0].shapeCount = 0; }, "shape groups exceed"},
      {"a shape not finite", [](auto& f) { f.takes[0].keyFrames[0].shapeGroups[0][0].x = std::nanf(""); },
       "not finite"},
      {"unknown holder kind", [](auto& f) { f.resources.push_back({.holderKind = 3}); }, "holder kind"},
      {"layer reading past its body", [](auto& f) { f.takes[0].layers[0].size = 8; },
       "malformed layer record"},
      {"layer body beyond the file", [](auto& f) { f.takes[0].layers[0].size = 4000; }, "layer body exceeds"},
      {"older version", [](auto& f) { f.version = 9; }, "version 9"},
      {"no version", [](auto& f) { f.version = 3; }, "version 3"},
  };
  auto set = NewSet();
  ASSERT_TRUE(Load(*set, good(), "good.anm"));
  const auto takes = TakeAddresses(*set);
  const int layers = ProbeLayer::live;
  for (const Case& c : cases) {
    assets::AnimSetFile file = good();
    c.spoil(file);
    debug_.clear();
    EXPECT_FALSE(Load(*set, file, "bad.anm")) << c.name;
    EXPECT_EQ(TakeAddresses(*set), takes) << c.name;
    EXPECT_EQ(set->TakeTable().size(), 1u) << c.name;
    EXPECT_EQ(ProbeLayer::live, layers) << c.name;
    EXPECT_THAT(Debug(), HasSubstr("bad.anm: offset ")) << c.name;
    EXPECT_THAT(Debug(), HasSubstr(c.reason)) << c.name;
    EXPECT_EQ(std::count(debug_.begin(), debug_.end(), '\n'), 1) << c.name;
  }
  EXPECT_FALSE(set->Load("missing.anm", nullptr, kinds_));
}

TEST_F(AnimationSet2DTest, EveryTruncationFailsAndLeavesTheSetUnchanged) {
  assets::AnimSetFile file;
  file.references = {{true, 1}};
  file.resources.push_back({.textures = {{.kind = 128, .name = "none.png"}, {.kind = 1, .name = "n.png"}}});
  file.takes = {Take(1, 2, {ProbeRecord(0, 1, 2), {.kind = 4, .body = assets::Bytes(70, 1)}}),
                Take(assets::kContinuesPreviousTake, 1)};
  file.takes[0].keyFrames[1].shapeGroups[1] = {{.kind = 1, .extentA = 2}};
  file.takes[0].keyFrames[1].points = {{1, 2}, {3, 4}};
  file.aliases = {{2, 1}};
  const assets::Bytes bytes = assets::WriteAnimationSet(file);
  auto set = NewSet();
  ASSERT_TRUE(Load(*set, file));
  const int layers = ProbeLayer::live;
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    folder_.Write("cut.anm", assets::Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)));
    EXPECT_FALSE(set->Load("cut.anm", nullptr, kinds_)) << size;
    ASSERT_EQ(set->Takes().size(), 2u) << size;
    ASSERT_EQ(ProbeLayer::live, layers) << size;
  }
  EXPECT_EQ(set->ReferenceTakeIds(), std::vector<std::uint32_t>{1});
}

TEST_F(AnimationSet2DTest, DestructionReportsPartsAndTakes) {
  assets::AnimSetFile file;
  file.takes = {Take(1, 1, {ProbeRecord(0, 0, 0)}), Take(2)};
  auto set = NewSet();
  ASSERT_TRUE(Load(*set, file));
  const int layers = ProbeLayer::live;
  ::testing::internal::CaptureStdout();
  set.reset();
  NewSet().reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "AnimationSet2D::Clear 0 2\nAnimationSet2D::Clear 0 0\n");
  EXPECT_EQ(ProbeLayer::live, layers - 1);
}

TEST_F(AnimationSet2DTest, BackgroundLoadMergesOnTheGameThreadBesideAGameThreadLoad) {
  assets::AnimSetFile file;
  file.references = {{true, 1}};
  for (std::uint32_t id = 1; id <= 40; ++id) file.takes.push_back(Take(id, 8, {ProbeRecord(0, 0, 0)}));
  Write("big.anm", file);
  assets::AnimSetFile small;
  small.takes = {Take(3)};
  Write("small.anm", small);
  Torvan::RegisterAnimationSet2DClasses(torvan_, kinds_);
  Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
  Brel::InitializeWorkerThreads({});
  ASSERT_EQ(RunMain("s <- torvan.AnimationSet2D()\n got <- []\n"
                    "s.LoadBackground(null, null, function(ok) { ::got.append(\"none \" + ok) })\n"
                    "::early <- got.len()\n"
                    "s.LoadBackground(\"big.anm\", null, function(ok) { ::got.append(\"big \" + ok) })\n"
                    "s.LoadBackground(\"bad.anm\", 5, function(ok) { ::got.append(\"bad \" + ok) })\n"),
            "");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "early"), "1");
  auto* native = Native<AnimationSet2D>("s");
  ASSERT_NE(native, nullptr);
  auto own = NewSet();  // a game-thread load while the job runs
  EXPECT_TRUE(Load(*own, small, "small.anm"));
  EXPECT_TRUE(native->Takes().empty());  // nothing merges before the update fires
  bool done = false;
  for (int i = 0; i < 5000 && !done; ++i) {
    Torvan::FireUpdateSignal();
    done = meshes_test::Evaluate(vm_, "got.len()") == "3";
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(meshes_test::Evaluate(vm_, "got[0] + \",\" + got[1] + \",\" + got[2]"),
            "none false,big true,bad false");
  Brel::FinalizeWorkerThreads();
  EXPECT_EQ(native->Takes().size(), 40u);
  EXPECT_EQ(native->ReferenceTakeIds(), std::vector<std::uint32_t>{1});
  EXPECT_NE(native->FindTake(40), nullptr);
  EXPECT_EQ(own->Takes().size(), 1u);
  Torvan::ShutdownScriptCallbacks();
}

TEST_F(AnimationSet2DTest, ScriptClassesLoadAndBindKeyFrameProperties) {
  assets::AnimSetFile file;
  file.takes = {Take(1)};
  Write("s.anm", file);
  Torvan::RegisterAnimationSet2DClasses(torvan_, kinds_);
  ASSERT_EQ(RunMain("s <- torvan.AnimationSet2D()\n p <- torvan.Animation2DProperty()"), "");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "s.Load(\"s.anm\", null)"), "true");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "s.Load(\"s.anm\", \"no_palette.pal\")"), "true");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "s.Load(12, 5)"), "false");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "s.Create(p)"), "false");
  EXPECT_EQ(RunMain("s.Load(\"s.anm\")"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("torvan.AnimationSet2D.Load(\"s.anm\", null)"), "error: this function isn't static");
  EXPECT_EQ(RunMain("s.LoadBackground(\"s.anm\", null)"), "error: wrong number of parameters");
  EXPECT_EQ(Native<AnimationSet2D>("s")->Takes().size(), 2u);

  ASSERT_EQ(RunMain("p.texture_name = \"a.png\"; p.palette_name = \"b\"; p.is_loop = false; p.index = [1]"),
            "");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "p.textureName + p.paletteName + p.isLoop + p.blend + p.index.len()"),
            "a.pngbfalse11");

  Torvan::Animation2DKeyFrameData frame;
  frame.variables[23] = -2;
  frame.variables[0] = 9;
  frame.flags[1] = 0x12345678;
  Sqrat::RootTable(vm_).SetValue("frame", &frame);
  std::ifstream script(std::string(VEMRA_TEST_DATA_DIR) + "/key_frame_properties.nut");
  ASSERT_EQ(RunMain(std::string(std::istreambuf_iterator<char>(script), {})), "");
  EXPECT_EQ(meshes_test::Evaluate(vm_, "result"), "-2,9,305419896,3,true");
}

TEST_F(AnimationSet2DTest, RegisterAnimationAPIPublishesTheClassesLayerKindsAndHolderKindZero) {
  Torvan::AnimationKinds kinds;
  Torvan::RegisterAnimationAPI(torvan_, kinds);
  for (const char* name : {"AnimationSet2D", "Animation2DProperty", "Animation2DKeyFrameData",
                           "AnimationSet3D", "AnimationController3D", "Camera2D", "Camera3D"})
    EXPECT_EQ(meshes_test::Evaluate(vm_, std::string("typeof torvan.") + name), "class") << name;
  EXPECT_NE(kinds.holders.Find(0), nullptr);
  EXPECT_EQ(kinds.holders.Find(1), nullptr);
  std::vector<std::uint32_t> layerKinds;
  for (const auto& [kind, factory] : kinds.layers.Entries()) layerKinds.push_back(kind);
  EXPECT_THAT(layerKinds, ::testing::ElementsAre(0, 1, 2, 3, 7, 128));  // 6 stays the effects bridge's
  EXPECT_FALSE(Torvan::RegisterLayerKind(kinds, 6, nullptr));
  EXPECT_EQ(kinds.layers.Find(6), nullptr);
  EXPECT_TRUE(Torvan::RegisterLayerKind(kinds, 6, [] { return static_cast<Torvan::ILayer*>(nullptr); }));
  EXPECT_NE(kinds.layers.Find(6), nullptr);
}

}  // namespace
}  // namespace animation_test
