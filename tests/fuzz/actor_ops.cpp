// Actors, groups and worlds driven by the input: each byte chooses an operation (add an actor, move,
// parent, activate, release, change key frame, clear, refresh, set a world or camera, release or
// re-initialise a world, run a pass, cache and report contacts, start a new frame, drop a script
// reference) and the bytes after it its arguments. Actors are script instances with a controller whose
// key frames switch among boxes, a sphere, several shapes and none. Every script callback (update
// functions, hit callbacks, contact-test callbacks, the contact report) runs the next operations from
// inside the call, a few levels deep, so the operations also meet each other mid-pass.
#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/animation_api.h"
#include "framework/actor/camera.h"
#include "framework/actor/world/world_2d.h"
#include "framework/animation/controllers/actor_collision_data.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "framework/animation/sets/take_data.h"
#include "host/memory/frame_allocator.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/script_api/value_classes.h"

#include <sqrat.h>
#include <squirrel.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Key frames: 0 boxes in every group, 1 a sphere registered, 2 two boxes registered and tested, 3 no
// shapes, 4 a box of no size.
struct KeyFrames {
  KeyFrames() {
    const Torvan::KeyFrameShape box{.kind = 0, .extentA = 5, .extentB = 5};
    const Torvan::KeyFrameShape sphere{.kind = 1, .extentA = 5, .radius = 5};
    Torvan::KeyFrameShape shifted = box;
    shifted.x = 12;
    const Torvan::KeyFrameShape flat{.kind = 0, .extentA = 0, .extentB = 0};
    Set(0, {box, box, box}, {1, 2, 3});
    Set(1, {box, sphere, box}, {1, 2, 3});
    Set(2, {box, box, shifted, box, shifted}, {1, 3, 5});
    Set(3, {}, {0, 0, 0});
    Set(4, {flat, flat, flat}, {1, 2, 3});
  }
  void Set(std::size_t index, std::vector<Torvan::KeyFrameShape> list, std::array<std::uint8_t, 3> ends) {
    shapes[index] = std::move(list);
    frames[index].shapes = shapes[index].data();
    for (std::size_t g = 0; g < 3; ++g) frames[index].shapeGroupEnds[g] = ends[g];
  }
  static constexpr std::size_t kCount = 5;
  std::array<std::vector<Torvan::KeyFrameShape>, kCount> shapes;
  std::array<Torvan::Animation2DKeyFrameData, kCount> frames;
};

const KeyFrames& Frames() {
  static const KeyFrames frames;
  return frames;
}

class ShapeController : public Torvan::AnimationControllerBase {
 public:
  explicit ShapeController(Torvan::Actor2D* actor) : AnimationControllerBase(actor) {}
  void UpdateCollisionShapes() override { collision_.Rebuild(*this, Current()); }
  bool SetKeyFrame(std::int32_t index) override {
    keyFrame = std::int32_t(std::uint32_t(index) % KeyFrames::kCount);
    UpdateCollisionShapes();
    return true;
  }
  void SetCollisionTransform(const Brel::VECTOR3* position, const Brel::MATRIX* matrix) override {
    collision_.SetTransform(position, matrix);
  }
  void SetCollisionScaling(float x, float y, float z) override {
    collision_.SetScaling(*this, Current(), x, y, z);
  }
  void SetCollisionRotation(float x, float y, float z) override { collision_.SetRotation(*this, x, y, z); }
  std::int32_t GetTakeVariable(std::int32_t) override { return 0; }
  std::uint32_t GetFrameFlag(std::int32_t) override { return 0; }
  std::int32_t GetFrameVariable(std::int32_t) override { return 0; }
  std::int32_t GetFramePointX(std::int32_t) override { return 0; }
  std::int32_t GetFramePointY(std::int32_t) override { return 0; }
  void GetFramePoint(std::int32_t, float* x, float* y) override { *x = *y = 0; }
  void Update() override {}
  void Render() override {}

 private:
  const Torvan::Animation2DKeyFrameData* Current() const { return &Frames().frames[std::size_t(keyFrame)]; }

  Torvan::KeyFrameCollision collision_;
};

constexpr std::size_t kMostActors = 8;
constexpr std::size_t kMostOperations = 256;
constexpr int kMostDepth = 3;

// One input's actors, groups and worlds, each held through its script instance.
struct Scene {
  std::vector<Sqrat::Object> actors, groups, worlds;
  Sqrat::Object camera;
};

class Machine {
 public:
  static Machine& Instance();

  Machine() {
    vm_ = Torvan::ScriptHost::CreateVM();
    torvan_ = Sqrat::Table(vm_);
    Sqrat::RootTable(vm_).Bind("torvan", torvan_);
    Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
    Torvan::RegisterValueClasses(torvan_);
    Torvan::RegisterAnimationAPI(torvan_, kinds_);
    Brel::FrameAllocator::Initialize(Brel::FrameAllocator::kDefaultSize);
    sq_newclosure(vm_, &StepFromScript, 0);
    sq_getstackobj(vm_, -1, &step_);
    sq_addref(vm_, &step_);
    sq_poptop(vm_);
    sq_pushroottable(vm_);
    sq_getstackobj(vm_, -1, &root_);
    sq_poptop(vm_);
  }

  void Run(const std::uint8_t* data, std::size_t size) {
    data_ = data;
    size_ = size;
    at_ = 0;
    operations_ = 0;
    Brel::FrameAllocator::Rewind();
    {
      Scene scene;
      scene_ = &scene;
      // Building a world's Bullet parts costs far more than an input's operations: worlds outlive
      // inputs unless an input lets go of them, and a live one is taken as it is (it holds no objects).
      for (Sqrat::Object& world : worlds_) {
        if (world.IsNull()) world = New("World2D");
        const std::shared_ptr<Torvan::World2D> native = Native<Torvan::World2D>(world);
        if (!native->IsLive()) native->Init(0, 0, 0, 512, 512, 0);
        scene.worlds.push_back(world);
        scene.groups.push_back(New("Actor2DGroup"));
      }
      scene.camera = New("Camera2D");
      while (at_ < size_ && operations_ < kMostOperations) Step();
      scene_ = nullptr;
    }
    sq_settop(vm_, 0);
    sq_collectgarbage(vm_);
  }

 private:
  static SQInteger StepFromScript(HSQUIRRELVM vm) {
    Machine& machine = Instance();
    if (machine.scene_ && machine.depth_ < kMostDepth) {
      ++machine.depth_;
      for (int i = 0; i < 2 && machine.at_ < machine.size_; ++i) machine.Step();
      --machine.depth_;
    }
    sq_pushbool(vm, SQTrue);
    return 1;
  }

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  float Coordinate() { return float(std::int8_t(Byte())) * 4.0f; }
  std::int32_t Mask() { return std::int32_t(Byte() & 7u); }

  Sqrat::Object New(const char* className) {
    sq_pushobject(vm_, torvan_.GetObject());
    sq_pushstring(vm_, className, -1);
    sq_get(vm_, -2);
    sq_pushroottable(vm_);
    sq_call(vm_, 1, SQTrue, SQFalse);
    HSQOBJECT instance;
    sq_getstackobj(vm_, -1, &instance);
    Sqrat::Object held(instance, vm_);
    sq_pop(vm_, 3);
    return held;
  }
  template <typename T>
  std::shared_ptr<T> Native(const Sqrat::Object& instance) {
    instance.Push();
    std::shared_ptr<T> native = Sqrat::ClassType<T>::Owner(vm_, -1);
    sq_poptop(vm_);
    return native;
  }
  // One of `list` chosen by the next byte; null when the list is empty.
  template <typename T>
  std::shared_ptr<T> Pick(const std::vector<Sqrat::Object>& list) {
    const std::uint8_t choice = Byte();
    return list.empty() ? nullptr : Native<T>(list[choice % list.size()]);
  }

  void AddActor() {
    const std::uint8_t options = Byte();
    const std::shared_ptr<Torvan::Actor2DGroup> group = Pick<Torvan::Actor2DGroup>(scene_->groups);
    if (scene_->actors.size() >= kMostActors) return;
    scene_->actors.push_back(New("Actor2D"));
    const std::shared_ptr<Torvan::Actor2D> actor = Native<Torvan::Actor2D>(scene_->actors.back());
    actor->id = std::int32_t(scene_->actors.size());
    actor->group = actor->callbackGroup = 1 + (options & 3);
    actor->callbackMask = (options >> 2) & 7;
    actor->collisionMask = (options >> 5) & 7;
    actor->vx = Coordinate() / 8;
    actor->vy = Coordinate() / 8;
    if ((options & 0x80) == 0) {
      auto controller = std::make_shared<ShapeController>(actor.get());
      actor->anime = controller;
      controller->SetKeyFrame(Byte());
    }
    actor->SetUpdateFunction(vm_, root_, step_);
    actor->SetContactTestCallback(vm_, root_, step_);
    if (group) group->Add(actor);
    HSQOBJECT none;
    sq_resetobject(&none);
    const float x = Coordinate(), y = Coordinate();
    actor->Init(x + 256, y + 256, 1, none, none);
  }

  void Step() {
    ++operations_;
    const std::uint8_t operation = Byte();
    switch (operation % 20) {
      case 0: AddActor(); break;
      case 1:
        if (auto actor = Pick<Torvan::Actor2D>(scene_->actors)) {
          const float dx = Coordinate(), dy = Coordinate();
          actor->MoveBy(dx, dy);
        }
        break;
      case 2:
        if (auto actor = Pick<Torvan::Actor2D>(scene_->actors)) {
          const float dx = Coordinate(), dy = Coordinate();
          actor->Warp(dx + 256, dy + 256);
        }
        break;
      case 3:
        if (auto actor = Pick<Torvan::Actor2D>(scene_->actors)) {
          auto parent = Pick<Torvan::Actor2D>(scene_->actors);
          const std::uint8_t detach = Byte();
          actor->SetParent(detach % 4 == 0 ? nullptr : parent.get(), 4, 0);
        }
        break;
      case 4:
        if (auto actor = Pick<Torvan::Actor2D>(scene_->actors)) actor->SetActive((Byte() & 1) != 0);
        break;
      case 5:
        if (auto actor = Pick<Torvan::Actor2D>(scene_->actors)) actor->Release();
        break;
      case 6:
        if (auto actor = Pick<Torvan::Actor2D>(scene_->actors)) {
          actor->SetKeyFrame(Byte());
          actor->UpdateCollision();
        }
        break;
      case 7:
        if (auto group = Pick<Torvan::Actor2DGroup>(scene_->groups)) group->Clear(Mask());
        break;
      case 8:
        if (auto group = Pick<Torvan::Actor2DGroup>(scene_->groups)) group->Refresh();
        break;
      case 9:
        if (auto group = Pick<Torvan::Actor2DGroup>(scene_->groups)) {
          const std::uint8_t choice = Byte();
          group->SetWorld(choice < scene_->worlds.size() * 64 ? scene_->worlds[choice % scene_->worlds.size()]
                                                              : Sqrat::Object());
        }
        break;
      case 10:
        if (auto group = Pick<Torvan::Actor2DGroup>(scene_->groups))
          group->SetCamera((Byte() & 1) != 0 ? scene_->camera : Sqrat::Object());
        break;
      case 11:
        if (auto world = Pick<Torvan::World2D>(scene_->worlds)) world->Release();
        break;
      case 12:
        if (auto world = Pick<Torvan::World2D>(scene_->worlds)) world->Init(0, 0, 0, 512, 512, 0);
        break;
      case 13:
        if (auto group = Pick<Torvan::Actor2DGroup>(scene_->groups)) {
          const std::uint8_t options = Byte();
          group->SetUpdateType(options % 4);
          if ((options & 4) != 0) group->SetOnHitActor(root_, step_);
          if ((options & 8) != 0) group->SetOnHitCollision(root_, step_);
          if ((options & 16) != 0) group->SetOnMove(root_, step_);
          group->Update();
        }
        break;
      case 14:
        if (auto group = Pick<Torvan::Actor2DGroup>(scene_->groups)) group->CacheContactTest();
        break;
      case 15:
        if (auto group = Pick<Torvan::Actor2DGroup>(scene_->groups)) {
          const std::int32_t a = Mask(), b = Mask();
          group->ContactTest(a, b, root_, step_);
        }
        break;
      case 16: Brel::FrameAllocator::Rewind(); break;
      case 17: {
        // Lets go of a script reference: the actor, group or world then lives only as long as others
        // hold it.
        const std::uint8_t choice = Byte();
        std::vector<Sqrat::Object>& list = choice % 3 == 0   ? scene_->actors
                                           : choice % 3 == 1 ? scene_->groups
                                                             : scene_->worlds;
        if (list.empty()) break;
        const auto dropped = list.begin() + std::ptrdiff_t((choice / 3) % list.size());
        for (Sqrat::Object& world : worlds_)
          if (&list == &scene_->worlds &&
              world.GetObject()._unVal.pInstance == dropped->GetObject()._unVal.pInstance)
            world = Sqrat::Object();
        list.erase(dropped);
        break;
      }
      case 18:
        if (auto actor = Pick<Torvan::Actor2D>(scene_->actors)) {
          float dx = Coordinate() / 4, dy = Coordinate() / 4;
          actor->SweepTestSlide(dx, dy);
          actor->ContactTest();
        }
        break;
      case 19:
        if (auto group = Pick<Torvan::Actor2DGroup>(scene_->groups)) {
          const float dx = Coordinate(), dy = Coordinate();
          group->Move(dx, dy);
          group->LoopVertical(256);
        }
        break;
    }
  }

  HSQUIRRELVM vm_ = nullptr;
  Sqrat::Table torvan_;
  Torvan::AnimationKinds kinds_;
  HSQOBJECT step_, root_;
  std::array<Sqrat::Object, 2> worlds_;
  Scene* scene_ = nullptr;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0, at_ = 0, operations_ = 0;
  int depth_ = 0;
};

Machine& Machine::Instance() {
  static Machine machine;
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Machine::Instance().Run(data, size);
  return 0;
}
