// Actor2DManager: the create methods (classes, groups, controller kinds, the actor's own create methods),
// the global animations with their live binders, the instances handed out, and destruction.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/animation_api.h"
#include "framework/actor/manager/actor_2d_manager.h"
#include "framework/animation/controllers/animation_controller_3d.h"
#include "framework/animation/controllers/animation_controller_dynamic.h"
#include "framework/animation/controllers/animation_controller_stencil.h"
#include "framework/animation/controllers/animation_controller_trail.h"
#include "framework/animation/layers/layer_kind_entries.h"
#include "host/memory/stack_allocator.h"
#include "host/script/script_callbacks.h"
#include "support/render/graphics_fixture.h"
#include "support/render/mesh_player_fixtures.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

#include "actor_test_support.h"
#include "animation_files.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace actor_test {
namespace {

namespace assets = vemra::assets;
using Torvan::Actor2D;
using Torvan::Actor2DManager;
using Torvan::AnimationController2D;

// A take of one key frame whose rectangle layer shows `texture` translated by (x, y).
assets::AnimTake PictureTake(std::uint32_t id, std::uint16_t texture, float x, float y) {
  assets::AnimLayerFrame frame{.texture = texture, .values = {0, 0, 8, 8}};
  frame.transform[12] = x;
  frame.transform[13] = y;
  return {.id = id,
          .keyFrameCount = std::nullopt,
          .keyFrames = std::vector<assets::AnimKeyFrame>(1),
          .layers = {assets::WritePrimitiveLayer({.kind = 0, .frames = {frame}})}};
}

class ManagerTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    ASSERT_TRUE(Brel::StackAllocator::Initialize(1 << 20));  // mesh loads
    Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
    Torvan::RegisterAnimationAPI(torvan_, kinds_);
    folder_.Write("a.png", assets::WritePng(assets::Rgba(64, 8)));
    folder_.Write("b.png", assets::WritePng(assets::Rgba(20, 4)));
    // References 0 -> take 1 (a.png at (5, 6)) and 1 -> take 2 (b.png at (-2, 0)); takes 3 and 4 for
    // actors.
    assets::AnimSetFile file;
    file.references = {{true, 1}, {true, 2}};
    file.resources.push_back({.textures = {{.kind = 128, .name = "a.png"}, {.kind = 128, .name = "b.png"}}});
    file.takes = {PictureTake(1, 0, 5, 6), PictureTake(2, 1, -2, 0), PictureTake(3, 0, 0, 0)};
    folder_.Write("two.anm", assets::WriteAnimationSet(file));
    // A second file: reference 0 absent, 1 -> take 3.
    assets::AnimSetFile second;
    second.references = {{false, 0}, {true, 3}};
    folder_.Write("second.anm", assets::WriteAnimationSet(second));
    ASSERT_EQ(Run("m <- torvan.Actor2DManager()\n"
                  "g <- torvan.Actor2DGroup()\n"
                  "class Hero extends torvan.Actor2D {\n"
                  "  constructor() { ran = true }\n"
                  "  ran = false\n"
                  "  anime = \"class default\"\n"
                  "}\n"
                  "Derived <- torvan.Actor2D.DerivedClass()\n"
                  "class Stranger { anime = null }\n"
                  "seen <- []\n"
                  "function Seen(argument) { seen.append(argument); seen.append(this) }"),
              "");
    manager_ = Owner<Actor2DManager>("m");
    ASSERT_TRUE(manager_);
  }
  void TearDown() override {
    manager_.reset();
    Torvan::ShutdownScriptCallbacks();
    Brel::StackAllocator::Finalize();
    GraphicsModuleTest::TearDown();
  }

  std::string Run(const std::string& code) {
    return vemra::testing::RunScript(vm_, code, {.reportErrors = true}).error;
  }
  std::string Text(const std::string& expression) { return ScriptText(vm_, expression); }
  // The native object of the root-table instance `name`, shared with it.
  template <class T>
  std::shared_ptr<T> Owner(const char* name) {
    const SQInteger top = sq_gettop(vm_);
    sq_pushroottable(vm_);
    sq_pushstring(vm_, name, -1);
    std::shared_ptr<T> owner;
    if (SQ_SUCCEEDED(sq_get(vm_, -2))) owner = Sqrat::ClassType<T>::Owner(vm_, -1);
    sq_settop(vm_, top);
    return owner;
  }
  static void Place(AnimationController2D& controller, float x, float y) {
    const Brel::MATRIX world = Brel::MatrixTranslation(x, y, 0);
    controller.SetWorldTransform(&world);
  }
  static std::vector<float> Call(const Torvan::TextureBinder& binder) {
    std::vector<float> out(8, -100);
    binder(out.data());
    return out;
  }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::shared_ptr<Actor2DManager> manager_;
};

TEST_F(ManagerTest, ClassesGiveInstancesMadeWithoutTheirConstructorAndOtherClassesAreRefused) {
  ASSERT_EQ(Run("m.LoadAnimationData(\"two.anm\", null)\n"
                "h <- m.CreateActor2D(Hero, 10, 20.5, -1, Seen, 7)\n"
                "d <- m.CreateActor2D(Derived, 1, 2, 1, null, null)\n"
                "p <- m.CreateActor2D(\"no class\", 3, 4, 1, null, null)"),
            "");
  EXPECT_EQ(Text("(h instanceof Hero) + \" \" + h.ran + \" \" + h.anime + \" \" + h.x + \" \" + h.y"),
            "true false class default 10 20.5");
  EXPECT_EQ(Text("(seen[0] == 7) + \" \" + (seen[1] == h)"), "true true") << "init ran with the instance";
  EXPECT_EQ(Text("typeof d + \" \" + (d.anime == null) + \" \" + typeof p + \" \" + (p.anime == null)"),
            "Actor2D true Actor2D true");
  const std::shared_ptr<Actor2D> hero = Owner<Actor2D>("h");
  ASSERT_TRUE(hero);
  auto* controller = dynamic_cast<AnimationController2D*>(hero->anime.get());
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->GetAnimationSet(), manager_->animationSet2D);
  EXPECT_EQ(controller->owner, hero.get());
  EXPECT_EQ(hero->manager.lock(), manager_);
  EXPECT_FLOAT_EQ(hero->direction, -1);
  EXPECT_TRUE(hero->ownerGroup.expired()) << "no group set";
  EXPECT_EQ(Text("h.SetMotion(3, 0)"), "true") << "the actor plays the manager's set";

  EXPECT_THAT(Run("m.CreateActor2D(Stranger, 0, 0, 1, null, null)"), ::testing::StartsWith("wrong type"));
  EXPECT_THAT(Run("m.CreateActor2D(torvan.Actor2DGroup, 0, 0, 1, null, null)"),
              ::testing::StartsWith("wrong type"));
  EXPECT_THAT(Run("m.CreateActor2D(null, \"x\", 0, 1, null, null)"), ::testing::StartsWith("wrong type"));
  EXPECT_EQ(Run("m.CreateActor2D(null, 0, 0, 1, null)"), "wrong number of parameters");
  EXPECT_EQ(Run("torvan.Actor2DManager.CreateActor2D(null, 0, 0, 1, null, null)"),
            "this function isn't static");
  EXPECT_EQ(Run("m.CreateActor2D(null, 0, 0, 1, function(a) { throw \"init failed\" }, null)"),
            "init failed");
}

TEST_F(ManagerTest, ActorsJoinTheGroupSetWhenTheyAreMadeAndOnlyGroupsAreGroups) {
  const std::shared_ptr<Torvan::Actor2DGroup> group = Owner<Torvan::Actor2DGroup>("g");
  ASSERT_EQ(Run("m.SetGroup(g)\n"
                "a <- m.CreateActor2D(null, 0, 0, 1, null, null)\n"
                "m.SetGroup(null)\n"
                "b <- m.CreateActor2D(null, 0, 0, 1, null, null)\n"
                "m.SetGroup(g)\n"
                "m.SetGroup(5)\n"
                "c <- m.CreateActor2DTrail(null, 0, 0, 1, null, null)"),
            "");
  EXPECT_EQ(group->members.size(), 1u);
  EXPECT_EQ(Owner<Actor2D>("a")->ownerGroup.lock(), group);
  EXPECT_TRUE(Owner<Actor2D>("b")->ownerGroup.expired());
  EXPECT_TRUE(Owner<Actor2D>("c")->ownerGroup.expired()) << "a value that is no instance clears";
  EXPECT_THAT(Run("m.SetGroup(torvan.World2D())"), ::testing::StartsWith("wrong type"));
  EXPECT_THAT(Run("m.CreateAnimationData(\"sheet.png\")"), ::testing::StartsWith("wrong type"));
  EXPECT_THAT(Run("m.CreateAnimationData(torvan.Actor2DGroup())"), ::testing::StartsWith("wrong type"));
  EXPECT_EQ(Run("m.Update()"), "") << "no global animations";
}

TEST_F(ManagerTest, TrailStencilAndDynamicActorsShowTheirControllerAsAnime3DActorsPlayTheMeshes) {
  folder_.Write("m.msh", meshes_test::MeshWithChildren({{.name = "body"}}).Bytes());
  ASSERT_EQ(Run("t <- m.CreateActor2DTrail(Derived, 0, 0, 1, null, null)\n"
                "s <- m.CreateActor2DStencil(Hero, 0, 0, 1, null, null)\n"
                "d <- m.CreateActor2DDynamic(null, 0, 0, 1, null, null)\n"
                "x <- m.CreateActor3D(Hero, 0, 0, 1, null, null)\n"
                "t.anime.length = 12\n"
                "s.anime.is_write = true\n"
                "d.anime.width = 30\n"),
            "");
  EXPECT_EQ(Text("typeof t.anime + \" \" + typeof s.anime + \" \" + typeof d.anime + \" \" + x.anime"),
            "AnimationControllerTrail AnimationControllerStencil AnimationControllerTrim class default");
  auto* trail = dynamic_cast<Torvan::AnimationControllerTrail*>(Owner<Actor2D>("t")->anime.get());
  auto* stencil = dynamic_cast<Torvan::AnimationControllerStencil*>(Owner<Actor2D>("s")->anime.get());
  auto* dynamic = dynamic_cast<Torvan::AnimationControllerDynamic*>(Owner<Actor2D>("d")->anime.get());
  ASSERT_TRUE(trail && stencil && dynamic);
  EXPECT_EQ(trail->Length(), 12);
  EXPECT_TRUE(stencil->isWrite);
  EXPECT_FLOAT_EQ(dynamic->Attachment().Geometry(2), 30);
  EXPECT_EQ(trail->GetAnimationSet(), manager_->animationSet2D);

  const std::shared_ptr<Actor2D> model = Owner<Actor2D>("x");
  auto* controller3D = dynamic_cast<Torvan::AnimationController3D*>(model->anime.get());
  ASSERT_NE(controller3D, nullptr);
  EXPECT_EQ(controller3D->GetAnimationSet(), manager_->animationSet3D);
  EXPECT_EQ(Text("x.SetMotion(4, 0)"), "false");
  EXPECT_EQ(Text("m.LoadMesh(4, \"m.msh\") + \" \" + m.LoadMesh(5, \"none.msh\")"), "true false");
  EXPECT_EQ(Text("x.SetMotion(4, 0)"), "true") << "the 3D actor plays what LoadMesh loaded";
  EXPECT_GT(controller3D->MeshPlayer().NodeCount(), 0u);
}

TEST_F(ManagerTest, AnActorMakesActorsThroughItsManagerWhileTheManagerLives) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(Run("m.LoadAnimationData(\"two.anm\", null)\n"
                "a <- m.CreateActor2D(null, 0, 0, 1, null, null)\n"
                "b <- a.CreateActor2DDynamic(Hero, 5, 6, 1, null, null)\n"
                "c <- b.CreateActor3D(null, 0, 0, 1, null, null)"),
            "");
  EXPECT_EQ(Text("(b instanceof Hero) + \" \" + b.x + \" \" + typeof b.anime"),
            "true 5 AnimationControllerTrim");
  EXPECT_EQ(Owner<Actor2D>("c")->manager.lock(), manager_);
  EXPECT_THAT(Run("torvan.Actor2D().CreateActor2D(null, 0, 0, 1, null, null)"),
              ::testing::HasSubstr("no manager"));

  const std::weak_ptr<Torvan::AnimationSet2D> set = manager_->animationSet2D;
  manager_.reset();
  ASSERT_EQ(Run("m = null"), "");
  EXPECT_THAT(testing::internal::GetCapturedStdout(), ::testing::HasSubstr("Actor2DManager::Destroy\n"));
  EXPECT_FALSE(set.expired()) << "the actors' controllers keep the set";
  EXPECT_THAT(Run("a.CreateActor2D(null, 0, 0, 1, null, null)"), ::testing::HasSubstr("no manager"));
  EXPECT_EQ(Text("a.SetMotion(3, 0)"), "true");
}

TEST_F(ManagerTest, GlobalAnimationsFollowReferenceTakesAndDriveTheLiveBinders) {
  ASSERT_EQ(Text("m.LoadAnimationData(\"two.anm\", 5)"), "true") << "a palette that is no string is none";
  ASSERT_EQ(manager_->globalAnimations.size(), 2u);
  const std::shared_ptr<AnimationController2D> a = manager_->globalAnimations[0];
  const std::shared_ptr<AnimationController2D> b = manager_->globalAnimations[1];
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->motion, 1);
  EXPECT_EQ(b->motion, 2);
  EXPECT_EQ(Text("m.GetGlobalAnimation(1).motion + \" \" + (m.GetGlobalAnimation(2) == null) + \" \" + "
                 "(m.GetGlobalAnimation(-1) == null)"),
            "2 true true");

  // Binders 0, 1 and 3 follow the controllers' world transforms; 2, 4 and 5 keep the load-time form,
  // which for a missing third reference writes nothing.
  const auto binders = manager_->animationSet2D->Binders();
  ASSERT_EQ(binders.size(), 16u);
  EXPECT_THAT(Call(binders[3]), ::testing::ElementsAre(-5, -6, 64, 8, 2, 0, 20, 4));
  Place(*a, 100, 50);
  Place(*b, -10, 1);
  EXPECT_THAT(Call(binders[3]), ::testing::ElementsAre(95, 44, 64, 8, -8, 1, 20, 4));
  EXPECT_THAT(Call(binders[0]), ::testing::ElementsAre(95, 44, 64, 8, -100, -100, -100, -100));
  EXPECT_THAT(Call(binders[1]), ::testing::ElementsAre(-8, 1, 20, 4, -100, -100, -100, -100));
  const std::vector<float> untouched(8, -100);
  for (std::size_t binder : {2u, 4u, 5u}) EXPECT_EQ(Call(binders[binder]), untouched) << binder;
  graphics_test::Gfx::ResetStateCache();
  const std::size_t before = Log().size();
  Call(binders[3]);
  Call(binders[3]);
  std::vector<std::string> bound(Log().begin() + std::ptrdiff_t(before), Log().end());
  for (const char* slot : {"SetPSShaderResource 1 ", "SetPSShaderResource 2 "})
    EXPECT_EQ(
        std::count_if(bound.begin(), bound.end(), [&](const std::string& l) { return l.starts_with(slot); }),
        1)
        << slot << "bound once through the cache";

  // Another motion: the binder reads the new key frame's texture and offset, then the old ones again.
  ASSERT_EQ(Text("m.GetGlobalAnimation(0).SetMotion(2, 0)"), "true");
  EXPECT_THAT(Call(binders[0]), ::testing::ElementsAre(102, 50, 20, 4, -100, -100, -100, -100));
  ASSERT_EQ(Text("m.GetGlobalAnimation(0).SetMotion(1, 0)"), "true");
  EXPECT_THAT(Call(binders[0]), ::testing::ElementsAre(95, 44, 64, 8, -100, -100, -100, -100));

  // Update advances every global animation.
  const std::uint32_t time = a->Time();
  ASSERT_EQ(Run("m.Update()"), "");
  EXPECT_EQ(a->Time(), time + 100);

  // A second load replaces the entries whose reference is present and keeps the others; the binders
  // follow the new controllers, and the replaced controller is let go.
  const std::weak_ptr<AnimationController2D> replaced = b;
  const Torvan::AnimationController2D* replacedAddress = b.get();
  ASSERT_EQ(Text("m.LoadAnimationData(\"second.anm\", null)"), "true");
  ASSERT_EQ(manager_->globalAnimations.size(), 2u);
  EXPECT_EQ(manager_->globalAnimations[0], a);
  ASSERT_TRUE(manager_->globalAnimations[1]);
  EXPECT_NE(manager_->globalAnimations[1].get(), replacedAddress);
  EXPECT_EQ(manager_->globalAnimations[1]->motion, 3);
  const std::shared_ptr<AnimationController2D> replacedHeld = replaced.lock();
  EXPECT_FALSE(replacedHeld && replacedHeld != b) << "only the test still holds the old controller";
  Place(*manager_->globalAnimations[1], 7, 8);
  EXPECT_THAT(Call(binders[3]), ::testing::ElementsAre(95, 44, 64, 8, 7, 8, 64, 8));

  // CreateAnimationData leaves them; a failed load changes nothing.
  ASSERT_EQ(Run("p <- torvan.Animation2DProperty()\n"
                "p.textureName = \"a.png\"\n"
                "p.id = 9\n"
                "p.width = 8\n"
                "p.height = 8\n"
                "p.frame = 1\n"
                "created <- m.CreateAnimationData(p)"),
            "");
  EXPECT_EQ(Text("created + \" \" + m.LoadAnimationData(\"missing.anm\", null)"), "true false");
  EXPECT_EQ(manager_->globalAnimations.size(), 2u);
  EXPECT_EQ(manager_->globalAnimations[0], a);
}

TEST_F(ManagerTest, HandedOutInstancesShareOwnershipAndTheManagerLetsItsSetGo) {
  ASSERT_EQ(Text("m.LoadAnimationData(\"two.anm\", null)"), "true");
  ASSERT_EQ(Run("s <- m.GetAnimationSet2D()\n"
                "ga <- m.GetGlobalAnimation(0)\n"
                "c <- m.CreateAnimationController2D()\n"
                "c.SetMotion(2, 0)"),
            "");
  const std::weak_ptr<Torvan::AnimationSet2D> set = manager_->animationSet2D;
  const std::weak_ptr<AnimationController2D> global = manager_->globalAnimations[0];
  manager_.reset();
  ASSERT_EQ(Run("m = null"), "");
  EXPECT_FALSE(set.expired());
  EXPECT_EQ(
      Text("ga.motion + \" \" + c.motion + \" \" + c.SetMotion(1, 0) + \" \" + s.Load(\"two.anm\", null)"),
      "1 2 true true");
  // The binders no longer hold the global animations: once the scripts let go, everything goes.
  ASSERT_EQ(Run("s = null; ga = null; c = null"), "");
  EXPECT_TRUE(global.expired());
  EXPECT_TRUE(set.expired());
}

TEST_F(ManagerTest, TheManagerAloneLetsItsSetAndGlobalAnimationsGo) {
  ASSERT_EQ(Text("m.LoadAnimationData(\"two.anm\", null)"), "true");
  const std::weak_ptr<Torvan::AnimationSet2D> set = manager_->animationSet2D;
  const std::weak_ptr<AnimationController2D> global = manager_->globalAnimations[1];
  manager_.reset();
  ASSERT_EQ(Run("m = null"), "");
  EXPECT_TRUE(global.expired());
  EXPECT_TRUE(set.expired()) << "live binders, controllers and set do not keep each other";
}

}  // namespace
}  // namespace actor_test
