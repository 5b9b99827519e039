// AnimationSet3D: loads by id, the script class, and background loads installed on the game thread.

#include "framework/animation/sets/animation_set_3d.h"
#include "host/memory/stack_allocator.h"
#include "host/script/script_callbacks.h"
#include "host/threads/engine_signals.h"
#include "host/threads/worker_threads.h"
#include "support/render/mesh_fixtures.h"
#include "support/render/graphics_fixture.h"
#include "script_eval.h"
#include "support/render/take_fixtures.h"

#include <chrono>
#include <thread>

namespace meshes_test {
namespace {

using Torvan::AnimationSet3D;

class AnimationSet3DTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    ASSERT_TRUE(Brel::StackAllocator::Initialize(1 << 20));
    Torvan::RegisterAnimationSet3DClass(torvan_);
    FileImage mesh = MeshHeader();
    mesh.Append(NodeTail("root", Brel::MatrixIdentity(), 0)).U32(0);
    folder_.Write("a.msh", mesh.Bytes());
    folder_.Write("a.tak", TakeImage({{"clip"}}, TakeNodeSpec{.name = "root"}).Bytes());
    folder_.Write("bad.msh", {1, 2, 3});
  }
  void TearDown() override {
    Brel::StackAllocator::Finalize();
    GraphicsModuleTest::TearDown();
  }
  std::string Eval(const std::string& expression) { return Evaluate(vm_, expression); }
  TempWorkingFolder folder_;
};

TEST_F(AnimationSet3DTest, LoadReplacesWholeEntriesAndKeepsTheTableWhenNothingLoads) {
  auto set = std::make_shared<AnimationSet3D>();
  EXPECT_FALSE(set->Load(1, nullptr, nullptr));
  EXPECT_FALSE(set->Load(1, "bad.msh", "missing.tak"));
  EXPECT_TRUE(set->Motions().empty());
  ASSERT_TRUE(set->Load(1, "a.msh", nullptr));
  const auto mesh = set->Find(1)->mesh;
  EXPECT_NE(mesh, nullptr);
  ASSERT_TRUE(set->Load(1, nullptr, "a.tak"));  // the mesh goes: entries are replaced whole
  EXPECT_EQ(set->Find(1)->mesh, nullptr);
  EXPECT_NE(set->Find(1)->take, nullptr);
  ASSERT_TRUE(set->Load(2, "missing.msh", "a.tak"));
  EXPECT_EQ(set->Find(2)->mesh, nullptr);
  set->Clear();
  EXPECT_EQ(set->Find(1), nullptr);
  EXPECT_EQ(mesh->nodeCount, 1u);  // whoever still holds a mesh keeps it
}

TEST_F(AnimationSet3DTest, ScriptClassTakesStringsAsPathsAndChecksItsArguments) {
  ASSERT_EQ(RunMain("s <- torvan.AnimationSet3D()"), "");
  EXPECT_EQ(Eval("s.Load(1, null, null)"), "false");
  EXPECT_EQ(Eval("s.Load(1, \"a.msh\", 5)"), "true");
  EXPECT_EQ(Eval("s.Load(2, 3.5, \"a.tak\")"), "true");
  EXPECT_EQ(RunMain("s.Load(1, \"a.msh\")"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("s.LoadBackground(1, \"a.msh\", null)"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("s.Clear()"), "");
}

TEST_F(AnimationSet3DTest, BackgroundLoadInstallsOnTheGameThread) {
  Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
  Brel::InitializeWorkerThreads({});
  ASSERT_EQ(
      RunMain("s <- torvan.AnimationSet3D()\n got <- []\n"
              "s.LoadBackground(3, null, \"a.tak\", function(ok) { ::got.append(\"none \" + ok) })\n"
              "::early <- got.len()\n"
              "s.LoadBackground(1, \"a.msh\", \"a.tak\", function(ok) { ::got.append(\"both \" + ok) })\n"
              "s.LoadBackground(2, \"bad.msh\", null, function(ok) { ::got.append(\"bad \" + ok) })\n"
              "s.LoadBackground(4, \"a.msh\", null, null)\n"
              "t <- torvan.AnimationSet3D()\n"
              "t.LoadBackground(1, \"a.msh\", null, null)\n t = null"),
      "");
  EXPECT_EQ(Eval("early"), "1");  // no mesh path: false before LoadBackground returns
  // A game-thread load while the job runs uses the same pools and scratch.
  auto own = std::make_shared<AnimationSet3D>();
  EXPECT_TRUE(own->Load(1, "a.msh", "a.tak"));
  bool done = false;
  for (int i = 0; i < 5000 && !done; ++i) {
    Torvan::FireUpdateSignal();
    done = Eval("got.len()") == "3";
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(Eval("got[0]"), "none false");
  EXPECT_EQ(Eval("got[1] + \",\" + got[2]"), "both true,bad false");
  for (int i = 0; i < 200; ++i) {  // the closure-less load completes in an update of its own
    Torvan::FireUpdateSignal();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Brel::FinalizeWorkerThreads();
  AnimationSet3D* native = nullptr;
  Sqrat::RootTable(vm_).GetSlot("s").Push();
  Sqrat::ClassType<AnimationSet3D>::Native(vm_, -1, native);
  sq_poptop(vm_);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->Motions().size(), 2u);  // 1 and 4; 2 loaded nothing, 3 had no mesh
  EXPECT_NE(native->Find(1)->mesh, nullptr);
  EXPECT_NE(native->Find(1)->take, nullptr);
  EXPECT_NE(native->Find(4)->mesh, nullptr);
  Torvan::ShutdownScriptCallbacks();
}

}  // namespace
}  // namespace meshes_test
