// AnimationController2D: time, key frames, takes and chains (the edge cases as one table), what Render
// draws in which order with which colours and shading variant, the tasks' accessors, the script class
// and ControllerFromScript.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/animation_api.h"
#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/controllers/controller_from_script.h"
#include "framework/animation/sets/animation_2d_script.h"
#include "script_eval.h"
#include "set_files.h"
#include "support/render/graphics_fixture.h"
#include "support/temp_folder.h"

#include <functional>
#include <string>
#include <vector>

namespace animation_test {
namespace {

using Torvan::AnimationController2D;
using Torvan::AnimationSet2D;

namespace Gfx = Brel::D3D11Graphics;

// What the logging tasks and parts were asked, in order.
std::vector<std::string> g_calls;

std::string Colour(const Brel::VECTOR4& c) {
  char text[64];
  std::snprintf(text, sizeof text, "%g,%g,%g,%g", c.x, c.y, c.z, c.w);
  return text;
}

// Layer kind 9: a u32 name; its tasks log their calls with the variant in force when they render.
constexpr std::uint8_t kLoggingKind = 9;

class LoggingLayer final : public Torvan::ILayer {
 public:
  static inline int live = 0;
  LoggingLayer() { ++live; }
  ~LoggingLayer() override { --live; }
  void Release() override { delete this; }
  bool Read(Brel::FileBytes& body, const Torvan::LayerLoadContext& context) override {
    name = body.U32();
    texture = context.Texture(0);
    return body.Ok();
  }
  Torvan::ILayerTask* CreateDynamicTask(const Brel::MATRIX* world, Torvan::DynamicLayerAttachment*) override {
    return CreateTask(world);
  }
  Torvan::ILayerTask* CreateTask(const Brel::MATRIX* world) override { return new Task(*this, *world); }

  std::uint32_t name = 0;
  std::shared_ptr<Brel::D3D11Texture> texture;

 private:
  class Task final : public Torvan::ILayerTask {
   public:
    Task(const LoggingLayer& layer, const Brel::MATRIX& world) : layer_(layer), x_(world.m[3][0]) {}
    void Release() override { delete this; }
    void SetFrame(std::uint32_t keyFrame, std::uint32_t time) override {
      Log("frame " + std::to_string(keyFrame) + " " + std::to_string(time));
    }
    void SetWorldTransform(const Brel::MATRIX* world) override {
      x_ = world->m[3][0];
      Log("world " + std::to_string(int(x_)));
    }
    void Render(const Brel::VECTOR4* color, std::uint32_t mode) override {
      Log("render " + Colour(*color) + " mode " + std::to_string(mode) + " variant " +
          std::to_string(Gfx::State().pixelShaderVariant));
    }
    std::shared_ptr<Brel::D3D11Texture> GetTexture() override { return layer_.texture; }
    Brel::MATRIX* GetLocalMatrix(Brel::MATRIX* out) override {
      *out = Brel::MatrixTranslation(float(layer_.name), x_, 0);
      return out;
    }
    // Only odd names can be copied.
    ILayerTask* Clone() override { return layer_.name % 2 ? new Task(*this) : nullptr; }
    // Names from 100 say their SetFrame reads the key frame alone.
    bool FollowsKeyFrameOnly() const override { return layer_.name >= 100; }

   private:
    void Log(const std::string& call) { g_calls.push_back("L" + std::to_string(layer_.name) + " " + call); }
    const LoggingLayer& layer_;
    float x_;
  };
};

assets::AnimLayerRecord Logging(std::uint32_t name) {
  assets::AnimLayerRecord record{.kind = kLoggingKind};
  for (int i = 0; i < 4; ++i) record.body.push_back(std::uint8_t(name >> (8 * i)));
  return record;
}

// A take whose key frames last `durations` frames.
assets::AnimTake Timed(std::uint32_t id, std::uint8_t loop, std::vector<std::int16_t> durations,
                       std::vector<assets::AnimLayerRecord> layers = {}) {
  assets::AnimTake take{.id = id, .loop = loop};
  for (std::int16_t d : durations) take.keyFrames.push_back({.duration = d});
  take.layers = std::move(layers);
  return take;
}

// An older-format part that logs its draws.
class LoggingPart final : public Torvan::IAnimationLayer {
 public:
  LoggingPart(std::string name, Brel::VECTOR4 color) : name_(std::move(name)), color_(color) {}
  std::int32_t GetKind() const override { return 0; }
  Brel::VECTOR4* GetColor() override { return &color_; }
  void Draw(const Brel::MATRIX* world, const Brel::VECTOR4* color) override {
    g_calls.push_back(name_ + " draw " + Colour(*color) + " at " + std::to_string(int(world->m[3][0])));
  }
  void Release() override {}

 private:
  std::string name_;
  Brel::VECTOR4 color_;
};

class AnimationController2DTest : public graphics_test::GraphicsModuleTest {
 public:  // the case table's functions use the helpers
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    Torvan::RegisterResourceHolders(kinds_);
    Torvan::RegisterLayerKind(kinds_, kLoggingKind, [] { return new LoggingLayer; });
    g_calls.clear();
    // 1 loops over 3, 2, 2 and 5 frames (records end at 300, 500, 700, 1200); 2 plays 1 + 1 frames and
    // goes on to a take of 2; 3 plays one frame and ends; 4 loops over key frames of no length; 5 loops
    // over a negative duration; 6 has no key frames; 7 goes on to a take without key frames; 8 loops over
    // 2 and 2 frames with tasks that follow the key frame alone, 9 the same with one task that does not.
    assets::AnimTake walk = Timed(1, 1, {3, 2, 2, 5}, {Logging(1), Logging(2)});
    walk.variables = {7, 65535};
    walk.keyFrames[0].variables[0] = -3;
    walk.keyFrames[0].flags = {0x11, 0x80000000u};
    walk.keyFrames[0].points = {{4, -5}};
    assets::AnimTake then = Timed(assets::kContinuesPreviousTake, 0, {2}, {Logging(4)});
    assets::AnimTake empty = Timed(assets::kContinuesPreviousTake, 0, {});
    assets::AnimSetFile file;
    folder_.Write("t.png", assets::WritePng(assets::Rgba(2, 2)));
    file.resources.push_back({.textures = {{.kind = 128, .name = "t.png"}}});
    file.takes = {walk,
                  Timed(2, 0, {1, 1}, {Logging(3)}),
                  then,
                  Timed(3, 0, {1}),
                  Timed(4, 1, {0, 0}),
                  Timed(5, 1, {2, -1, 3}),
                  Timed(6, 0, {}),
                  Timed(7, 0, {1}),
                  empty,
                  Timed(8, 1, {2, 2}, {Logging(100), Logging(102)}),
                  Timed(9, 1, {2, 2}, {Logging(104), Logging(5)})};
    folder_.Write("set.anm", assets::WriteAnimationSet(file));
    set_ = std::make_shared<AnimationSet2D>();
    ASSERT_TRUE(set_->Load("set.anm", nullptr, kinds_));
    // The same motions but 1.
    file.takes.erase(file.takes.begin());
    folder_.Write("other.anm", assets::WriteAnimationSet(file));
  }
  void TearDown() override {
    set_.reset();
    GraphicsModuleTest::TearDown();
  }
  std::shared_ptr<AnimationController2D> Playing(std::uint32_t motion, std::int32_t take = 0) {
    auto controller = std::make_shared<AnimationController2D>(nullptr, set_);
    EXPECT_TRUE(controller->SetMotion(motion, take)) << motion;
    return controller;
  }
  std::shared_ptr<AnimationSet2D> Other() {
    auto other = std::make_shared<AnimationSet2D>();
    EXPECT_TRUE(other->Load("other.anm", nullptr, kinds_));
    return other;
  }
  std::size_t Calls(const std::string& prefix) const {
    return std::size_t(std::count_if(g_calls.begin(), g_calls.end(),
                                     [&](const std::string& c) { return c.starts_with(prefix); }));
  }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::shared_ptr<AnimationSet2D> set_;
};

std::string State(AnimationController2D& c) {
  return "motion " + std::to_string(c.motion) + " take " + std::to_string(c.keyTake) + " key " +
         std::to_string(c.keyFrame) + " frame " + std::to_string(c.GetFrame());
}

// Counts the callbacks a controller calls: key frame, end of take, end of motion.
struct Callbacks {
  int keyFrame = 0, endTake = 0, endMotion = 0;
  void Attach(AnimationController2D& c) {
    c.keyFrameCallback = [this] { ++keyFrame; };
    c.endTakeCallback = [this] { ++endTake; };
    c.endMotionCallback = [this] { ++endMotion; };
  }
  std::string Text() const {
    return std::to_string(keyFrame) + "/" + std::to_string(endTake) + "/" + std::to_string(endMotion);
  }
};

void Updates(AnimationController2D& c, int n) {
  for (int i = 0; i < n; ++i) c.Update();
}

// Tasks that follow the key frame alone hear of it when it changes and after new tasks are made; one
// task that does not keeps every task hearing of every update.
TEST_F(AnimationController2DTest, KeyFrameOnlyTasksHearOfChanges) {
  const auto frames = [](std::uint32_t name) {
    std::string text;
    const std::string prefix = "L" + std::to_string(name) + " frame ";
    for (const std::string& call : g_calls)
      if (call.starts_with(prefix)) text += (text.empty() ? "" : ", ") + call.substr(prefix.size());
    return text;
  };
  auto c = Playing(8);
  g_calls.clear();
  Updates(*c, 4);  // key frames 0, 1, 1, 0 (the loop)
  EXPECT_EQ(frames(100), "0 100, 1 200, 0 400");
  EXPECT_EQ(frames(102), frames(100));
  g_calls.clear();
  c->SetKeyFrame(1);
  Updates(*c, 1);
  ASSERT_TRUE(c->SetMotion(8, 0));  // new tasks, the same key frame 0
  Updates(*c, 1);
  EXPECT_EQ(frames(100), "1 300, 0 100");

  auto mixed = Playing(9);
  g_calls.clear();
  Updates(*mixed, 4);
  EXPECT_EQ(frames(104), "0 100, 1 200, 1 300, 0 400");
  EXPECT_EQ(frames(5), frames(104));
}

TEST_F(AnimationController2DTest, EdgeCases) {
  struct Case {
    const char* name;
    // Plays on a controller with callbacks attached; answers what the case looks at.
    std::function<std::string(AnimationController2DTest&, Callbacks&)> run;
    const char* expected;
  };
  const Case cases[] = {
      {"speed 0 stands still but still sets the tasks' frame",
       [](AnimationController2DTest& t, Callbacks&) {
         auto c = t.Playing(1);
         c->SetSpeed(0);
         g_calls.clear();
         Updates(*c, 3);
         return State(*c) + ", task frames " + std::to_string(t.Calls("L1 frame 0 0"));
       },
       "motion 1 take 0 key 0 frame 0, task frames 3"},
      {"frame_total of 12 frames",
       [](AnimationController2DTest& t, Callbacks&) { return std::to_string(t.Playing(1)->GetFrameTotal()); },
       "1200"},
      {"SetKeyFrame(3) after a record ending at 700",
       [](AnimationController2DTest& t, Callbacks& calls) {
         auto c = t.Playing(1);
         calls.Attach(*c);
         const bool set = c->SetKeyFrame(3);
         return std::to_string(set) + " " + State(*c) + " " + calls.Text();
       },
       "1 motion 1 take 0 key 3 frame 7 1/0/0"},
      {"SetFrame past a one-shot take wraps into it; a jump back steps back once",
       [](AnimationController2DTest& t, Callbacks& calls) {
         auto c = t.Playing(2);
         calls.Attach(*c);
         c->SetFrame(3);  // key time 100 of 200
         std::string seen = State(*c) + " " + calls.Text();
         c->SetFrame(2);  // key time 0: back to record 0
         seen += ", " + State(*c) + " " + calls.Text();
         c->SetFrame(4);  // key time 0 again: no change
         return seen + ", " + State(*c) + " " + calls.Text();
       },
       "motion 2 take 0 key 1 frame 3 1/0/0, motion 2 take 0 key 0 frame 2 2/0/0, "
       "motion 2 take 0 key 0 frame 4 2/0/0"},
      {"the end of a chain: end callbacks on every update past the end",
       [](AnimationController2DTest& t, Callbacks& calls) {
         auto c = t.Playing(3);
         calls.Attach(*c);
         std::string seen;
         for (int i = 0; i < 3; ++i) {
           c->Update();
           seen += calls.Text() + " ";
         }
         return seen + State(*c);
       },
       "0/1/1 0/2/2 0/3/3 motion 3 take 0 key 0 frame 3"},
      {"the end of a take with a next take goes on to it",
       [](AnimationController2DTest& t, Callbacks& calls) {
         auto c = t.Playing(2);
         calls.Attach(*c);
         g_calls.clear();
         Updates(*c, 2);
         return State(*c) + " " + calls.Text() + " tasks " + g_calls.back();
       },
       "motion 2 take 1 key 0 frame 0 2/1/0 tasks L4 frame 0 0"},
      {"an end-take callback that chooses a motion ends the take's handling",
       [](AnimationController2DTest& t, Callbacks& calls) {
         auto c = t.Playing(2, 1);
         calls.Attach(*c);
         c->endTakeCallback = [&calls, c = c.get()] {
           ++calls.endTake;
           c->SetMotion(1, 0);
         };
         Updates(*c, 2);
         return State(*c) + " " + calls.Text();
       },
       "motion 1 take 0 key 0 frame 0 1/1/0"},
      {"Init with a set without the motion: Update and Render do nothing",
       [](AnimationController2DTest& t, Callbacks&) {
         auto c = t.Playing(1);
         c->Update();
         c->Init(t.Other());
         g_calls.clear();
         Updates(*c, 2);
         c->Render();
         return State(*c) + " calls " + std::to_string(g_calls.size()) + " " +
                std::to_string(c->SetKeyFrame(0));
       },
       "motion 1 take 0 key 0 frame 1 calls 0 0"},
      {"Init with a set that has the motion: its take, key frame kept, time unchanged",
       [](AnimationController2DTest& t, Callbacks& calls) {
         auto c = t.Playing(2);
         Updates(*c, 1);
         calls.Attach(*c);
         c->Init(t.Other());
         return State(*c) + " " + calls.Text() + " " + std::to_string(c->GetTake() != t.set_->FindTake(2));
       },
       "motion 2 take 0 key 1 frame 1 1/0/0 1"},
      {"a missing motion changes nothing",
       [](AnimationController2DTest& t, Callbacks&) {
         auto c = t.Playing(2);
         c->Update();
         const bool set = c->SetMotion(99, 0);
         c->Update();
         return std::to_string(set) + " " + State(*c);
       },
       "0 motion 2 take 1 key 0 frame 0"},
      {"no set, no take: false",
       [](AnimationController2DTest&, Callbacks&) {
         AnimationController2D c;
         return std::to_string(c.SetMotion(1, 0)) + std::to_string(c.SetTake(0)) +
                std::to_string(c.SetKeyFrame(0));
       },
       "000"},
      {"a take without key frames is never entered",
       [](AnimationController2DTest& t, Callbacks&) {
         auto c = t.Playing(2);
         const bool six = c->SetMotion(6, 0);
         const bool sevenOn = c->SetMotion(7, 1);
         return std::to_string(six) + std::to_string(sevenOn) + " " + State(*c);
       },
       "00 motion 2 take 0 key 0 frame 0"},
      {"an empty next take ends the chain",
       [](AnimationController2DTest& t, Callbacks& calls) {
         auto c = t.Playing(7);
         calls.Attach(*c);
         c->Update();
         return State(*c) + " " + calls.Text();
       },
       "motion 7 take 0 key 0 frame 1 0/1/1"},
      {"key frames of no length do not hang Update or SetFrame",
       [](AnimationController2DTest& t, Callbacks& calls) {
         auto c = t.Playing(4);
         calls.Attach(*c);
         Updates(*c, 3);
         c->SetFrame(5);
         return State(*c) + " " + calls.Text();
       },
       "motion 4 take 0 key 1 frame 5 4/0/0"},
      {"a negative duration does not hang Update",
       [](AnimationController2DTest& t, Callbacks&) {
         auto c = t.Playing(5);
         Updates(*c, 6);
         return std::to_string(c->GetFrame());
       },
       "6"},
      {"SetTake past the chain stops at its last take; SetKeyFrame outside the take is false",
       [](AnimationController2DTest& t, Callbacks&) {
         auto c = t.Playing(2, 9);
         return State(*c) + " " + std::to_string(c->SetKeyFrame(1)) + std::to_string(c->SetKeyFrame(-1));
       },
       "motion 2 take 1 key 0 frame 0 00"},
      {"variables, flags and points: in range as stored, out of range 0",
       [](AnimationController2DTest& t, Callbacks&) {
         auto c = t.Playing(1);
         float x = 9, y = 9;
         c->GetFramePoint(1, &x, &y);
         return std::to_string(c->GetTakeVariable(1)) + " " + std::to_string(c->GetTakeVariable(2)) + " " +
                std::to_string(c->GetFrameVariable(0)) + " " + std::to_string(c->GetFrameVariable(24)) + " " +
                std::to_string(c->GetFrameFlag(1)) + " " + std::to_string(c->GetFrameFlag(-1)) + " " +
                std::to_string(c->GetFramePointX(0)) + "," + std::to_string(c->GetFramePointY(0)) + " " +
                std::to_string(c->GetFramePointX(1)) + " " + std::to_string(int(x + y));
       },
       "65535 0 -3 0 2147483648 0 4,-5 0 0"},
  };
  for (const Case& c : cases) {
    Callbacks calls;
    EXPECT_EQ(c.run(*this, calls), c.expected) << c.name;
  }
}

TEST_F(AnimationController2DTest, ALoopingTakeCountsFramesOnWhileItsKeyFrameWraps) {
  auto c = Playing(1);
  Callbacks calls;
  calls.Attach(*c);
  Updates(*c, 30);  // key time 3000 mod 1200 = 600: record 2
  EXPECT_EQ(State(*c), "motion 1 take 0 key 2 frame 30");
  EXPECT_EQ(c->KeyTime(), 600u);
  EXPECT_EQ(calls.Text(), "10/0/0") << "at updates 3, 5, 7, 12, 15, 17, 19, 24, 27 and 29";
  c->SetSpeed(0x10000 + 2400);  // the low 16 bits: two passes in one update
  c->Update();
  EXPECT_EQ(c->GetSpeed(), 2400);
  EXPECT_EQ(State(*c), "motion 1 take 0 key 2 frame 54");
}

TEST_F(AnimationController2DTest, InitKeepsTheOldSetAliveUntilTheTasksAreRebuilt) {
  auto c = Playing(2);
  const int layers = LoggingLayer::live;
  std::weak_ptr<AnimationSet2D> first = set_;
  c->Init(Other());
  set_.reset();
  EXPECT_FALSE(first.expired()) << "the tasks still use its layers";
  c->Update();
  c->Render();
  EXPECT_EQ(g_calls.back().substr(0, 2), "L3");
  ASSERT_TRUE(c->SetMotion(3, 0));
  EXPECT_TRUE(first.expired());
  EXPECT_LT(LoggingLayer::live, layers);
}

// The controller keeps the shape groups of its current key frame: rebuilt on every key-frame change
// (objects reused), placed by the collision transform, the key-frame callback after the rebuild.
TEST_F(AnimationController2DTest, KeyFrameChangesRebuildTheShapeGroups) {
  assets::AnimTake take = Timed(8, 1, {1, 1});
  take.keyFrames[0].shapeGroups = {
      {{{.kind = 0, .extentA = 4, .extentB = 2}},
       {{.kind = 1, .extentA = 3, .x = 10}, {.kind = 0, .extentA = 1, .extentB = 1}},
       {}}};
  take.keyFrames[1].shapeGroups = {{{}, {{.kind = 0, .extentA = 5, .extentB = 5, .x = -6}}, {}}};
  assets::AnimSetFile file;
  file.takes = {take};
  folder_.Write("shapes.anm", assets::WriteAnimationSet(file));
  auto set = std::make_shared<AnimationSet2D>();
  ASSERT_TRUE(set->Load("shapes.anm", nullptr, kinds_));
  AnimationController2D controller(nullptr, set);
  int rebuilt = 0;
  std::size_t shapesSeen = 0;
  controller.keyFrameCallback = [&] {
    ++rebuilt;
    shapesSeen = controller.worldShapes.size();
  };
  ASSERT_TRUE(controller.SetMotion(8, 0));
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(shapesSeen, 2u);
  ASSERT_EQ(controller.boundShapes.size(), 1u);
  ASSERT_EQ(controller.worldShapes.size(), 2u);
  EXPECT_TRUE(controller.contactShapes.empty());
  const Brel::VECTOR3 position{100, 50, 0};
  const Brel::MATRIX identity = Brel::MatrixIdentity();
  controller.SetCollisionTransform(&position, &identity);
  controller.UpdateCollisionTransforms();
  EXPECT_FLOAT_EQ(controller.worldShapes[0]->object->getWorldTransform().getOrigin().x(), 110);
  const Torvan::ActorCollisionData* first = controller.worldShapes[0].get();
  controller.Update();
  EXPECT_EQ(rebuilt, 2);
  EXPECT_TRUE(controller.boundShapes.empty());
  ASSERT_EQ(controller.worldShapes.size(), 1u);
  EXPECT_EQ(controller.worldShapes[0].get(), first);
  controller.UpdateCollisionTransforms();
  EXPECT_FLOAT_EQ(controller.worldShapes[0]->object->getWorldTransform().getOrigin().x(), 94);
}

TEST_F(AnimationController2DTest, RenderPublishesTheVariantThenDrawsTasksThenPartsWithTheirColours) {
  auto c = Playing(1);
  const Brel::MATRIX world = Brel::MatrixTranslation(30, 0, 0);
  c->SetWorldTransform(&world);
  c->SetColor(0.5f, 0.25f, 1.0f, 0.5f);  // alpha first
  // Two parts on key frame 0, as older files have them.
  auto* record = const_cast<Torvan::Animation2DKeyFrameData*>(c->GetKeyFrame());
  LoggingPart p1("P1", {0.5f, 0.5f, 2.0f, 1.0f}), p2("P2", {1.0f, 0.0f, 1.0f, 0.5f});
  Torvan::IAnimationLayer* parts[] = {&p1, &p2};
  record->parts = parts;
  record->partCount = 2;

  g_calls.clear();
  Gfx::State().pixelShaderVariant = 1;
  c->Render();
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"L1 render 0.25,1,0.5,0.5 mode 0 variant 0",
                                      "L2 render 0.25,1,0.5,0.5 mode 0 variant 0",
                                      "P1 draw 0.125,0.5,1,0.5 at 30", "P2 draw 0.25,0,0.5,0.25 at 30"}));

  g_calls.clear();
  c->SetShader(1);
  c->Render();
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"L1 render 0.25,1,0.5,0.5 mode 1 variant 1",
                                      "L2 render 0.25,1,0.5,0.5 mode 1 variant 1",
                                      "P1 draw 0.25,1,0.5,0.5 at 30", "P2 draw 0.25,1,0.5,0.5 at 30"}));

  g_calls.clear();
  c->SetShader(7);
  EXPECT_EQ(c->GetShader(), 7) << "stored as written";
  c->Render();
  EXPECT_EQ(g_calls.at(0), "L1 render 0.25,1,0.5,0.5 mode 0 variant 0") << "published as 0";

  g_calls.clear();
  c->visible = false;
  c->Render();
  EXPECT_TRUE(g_calls.empty());
  record->parts = nullptr;
  record->partCount = 0;
}

TEST_F(AnimationController2DTest, TasksFollowTheWorldAndAnswerTextureMatrixAndCopies) {
  auto c = Playing(1);
  EXPECT_EQ(c->Tasks().size(), 2u);
  const Brel::MATRIX world = Brel::MatrixTranslation(12, 0, 0);
  g_calls.clear();
  c->SetWorldTransform(&world);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"L1 world 12", "L2 world 12"}));

  Brel::MATRIX m;
  EXPECT_EQ(c->GetTaskMatrix(&m, 1), &m);
  EXPECT_EQ(m.m[3][0], 2.0f);
  EXPECT_EQ(m.m[3][1], 12.0f);
  c->GetTaskMatrix(&m, 2);
  EXPECT_EQ(m.m[3][0], 0.0f) << "past the tasks: identity";
  EXPECT_EQ(m.m[0][0], 1.0f);

  std::vector<Torvan::ILayerTask*> copies;
  c->CopyTasks(copies);
  ASSERT_EQ(copies.size(), 1u) << "task 2 cannot be copied";
  copies[0]->GetLocalMatrix(&m);
  EXPECT_EQ(m.m[3][0], 1.0f);
  copies[0]->Release();

  const auto texture = c->GetTaskTexture(0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(c->GetTaskTexture(2), nullptr);
  const Brel::IMaterial& material = *c;
  EXPECT_EQ(material.GetTexture0(), texture.get());
  EXPECT_EQ(material.GetTexture1(), nullptr);
  AnimationController2D idle;
  EXPECT_EQ(static_cast<const Brel::IMaterial&>(idle).GetTexture0(), nullptr);
}

class AnimationController2DScriptTest : public AnimationController2DTest {
 protected:
  void SetUp() override {
    AnimationController2DTest::SetUp();
    Torvan::RegisterAnimationAPI(torvan_, kinds_);
  }
  std::string Eval(const std::string& expression) { return meshes_test::Evaluate(vm_, expression); }
};

TEST_F(AnimationController2DScriptTest, TheClassPlaysAndExposesItsFields) {
  ASSERT_EQ(RunMain("slot <- torvan.graphics.CreateCommandSlot(\"main\")\n"
                    "s <- torvan.AnimationSet2D()\n s.Load(\"set.anm\", null)\n"
                    "c <- torvan.AnimationController2D()"),
            "");
  EXPECT_EQ(Eval("c.SetMotion(1, 0)"), "false") << "no set yet";
  ASSERT_EQ(
      RunMain("c.Init(s)\n c.ConnectRenderSlot(slot, 0)\n m <- torvan.Matrix()\n m.SetTranslation(5, 0, 0)\n"
              "c.SetWorldTransform(m)"),
      "");
  EXPECT_EQ(Eval("c.SetMotion(1, 0)"), "true");
  EXPECT_EQ(Eval("c.frame_total"), "1200");
  EXPECT_EQ(Eval("c.SetKeyFrame(3)"), "true");
  EXPECT_EQ(Eval("c.frame"), "7");
  ASSERT_EQ(RunMain("c.frame = 2\n c.speed = 50\n c.Update()\n c.Update()"), "");
  EXPECT_EQ(Eval("c.frame + \",\" + c.keyFrame + \",\" + c.speed"), "3,1,50");
  EXPECT_EQ(Eval("c.SetTake(0)"), "true");
  EXPECT_EQ(Eval("c.GetFramePointX(0) + \",\" + c.GetFramePointY(0) + \",\" + c.GetFramePointX(4)"),
            "4,-5,0");
  ASSERT_EQ(RunMain("c.shader = 257\n c.red = 0.5\n c.alpha = 0.25\n c.visible = false\n c.motion = 40"), "");
  EXPECT_EQ(Eval("c.shader + \",\" + c.red + \",\" + c.alpha + \",\" + c.green + \",\" + c.visible + \",\" + "
                 "c.motion"),
            "1,0.5,0.25,1,false,40");
  ASSERT_EQ(RunMain("c.visible = true\n slot.Execute()"), "");
  EXPECT_EQ(g_calls.back(), "L2 render 0.5,1,1,0.25 mode 1 variant 1");
  ASSERT_EQ(RunMain("c.DisconnectRenderSlot()\n slot.Execute()\n c.Init(null)"), "");
  EXPECT_EQ(g_calls.back(), "L2 render 0.5,1,1,0.25 mode 1 variant 1");
  EXPECT_EQ(RunMain("c.Init(1)"), "error: wrong type (AnimationSet2D expected)");
  EXPECT_EQ(RunMain("c.SetMotion(1)"), "error: wrong number of parameters");
}

TEST_F(AnimationController2DScriptTest, KeyFrameDataKeepsItsSetAlive) {
  ASSERT_EQ(RunMain("torvan.Animation2DKeyFrameData.BindFrameFlag(\"f\", 0)\n"
                    "torvan.Animation2DKeyFrameData.BindFrameVariable(\"v\", 0)"),
            "");
  auto c = Playing(1);
  Sqrat::Object data = c->KeyFrameDataIn(vm_);
  ASSERT_FALSE(data.IsNull());
  sq_pushroottable(vm_);
  sq_pushstring(vm_, "data", -1);
  data.Push(vm_);
  sq_newslot(vm_, -3, SQFalse);
  sq_poptop(vm_);
  data.Release();
  std::weak_ptr<AnimationSet2D> set = set_;
  c.reset();
  set_.reset();
  EXPECT_FALSE(set.expired());
  EXPECT_EQ(Eval("data.f + \",\" + data.v"), "17,-3");
  ASSERT_EQ(RunMain("data = null"), "");
  EXPECT_TRUE(set.expired());
  EXPECT_TRUE(AnimationController2D().KeyFrameDataIn(vm_).IsNull());
}

TEST_F(AnimationController2DScriptTest, ControllerFromScriptAnswersControllersAndActorsOnly) {
  ASSERT_EQ(RunMain("c <- torvan.AnimationController2D()\n a <- torvan.Actor2D()\n t <- {}"), "");
  auto* actor = Native<Torvan::Actor2D>("a");
  ASSERT_NE(actor, nullptr);
  auto of = [&](const char* name) {
    sq_pushroottable(vm_);
    sq_pushstring(vm_, name, -1);
    sq_get(vm_, -2);
    auto controller = Torvan::ControllerFromScript(vm_, -1);
    sq_pop(vm_, 2);
    return controller;
  };
  EXPECT_EQ(of("c").get(), Native<AnimationController2D>("c"));
  EXPECT_EQ(of("a"), nullptr) << "an actor without a controller";
  actor->anime = Playing(1);
  EXPECT_EQ(of("a"), actor->anime);
  EXPECT_EQ(of("t"), nullptr);
  actor->anime.reset();
}

}  // namespace
}  // namespace animation_test
