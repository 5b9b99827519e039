#pragma once

// Torvan::Actor2DManager: the factory scripts make actors with and the owner of the animation data they
// play. It owns one AnimationSet2D and one AnimationSet3D, both new and empty with the manager, and the
// global animations: one AnimationController2D per reference take of the 2D set, advanced by Update,
// whose current textures the set's binders 0 to 5 bind (live_texture_binder.h), so composite layers of
// any actor sample a live animation. It keeps no list of its actors: an actor belongs to its script
// instance and to the group the manager put it in; its manager field is weak, so its create methods
// fail cleanly once the manager is gone.
//
// Held by std::shared_ptr from its pool (the script instance holds one reference). Game thread only.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/layers/animation_kinds.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "framework/animation/sets/animation_set_3d.h"
#include "framework/actor/manager/live_texture_binder.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "sqrat.h"

namespace Torvan {

class Actor2D;
class Actor2DGroup;
class AnimationControllerBase;
struct Animation2DProperty;

class Actor2DManager : public std::enable_shared_from_this<Actor2DManager> {
 public:
  // The controller kind of a new actor: CreateActor2D, ...Trail, ...Stencil, ...Dynamic, CreateActor3D.
  enum class ActorKind : std::uint8_t { k2D, kTrail, kStencil, kDynamic, k3D };

  // Both sets new and empty. Loads and Create look layer kinds up in `kinds`, which outlives the
  // manager; without kinds (a manager made before SetKinds) they fail.
  explicit Actor2DManager(const AnimationKinds* kinds = nullptr);
  Actor2DManager(const Actor2DManager&) = delete;
  Actor2DManager& operator=(const Actor2DManager&) = delete;
  // Takes the live binders out of the 2D set, drops group and sets, writes "Actor2DManager::Destroy",
  // then lets the global animations go.
  ~Actor2DManager();

  void SetKinds(const AnimationKinds* kinds) { kinds_ = kinds; }

  // Updates every global animation, in index order.
  void Update();
  // Loads into the 2D set (`palette` null: none); on success one global animation per reference take
  // (an absent reference keeps its entry; a motion the set cannot play leaves the entry empty) and the
  // live binders over entries 0 to 2. False, nothing changed, when the load fails.
  bool LoadAnimationData(const char* path, const char* palette);
  // A take from a description into the 2D set; the global animations stay as they are.
  bool CreateAnimationData(const Animation2DProperty& property);
  bool LoadMesh(std::int32_t id, const char* path);
  // Entry `index` of the global animations; empty for an empty entry or an index outside them.
  std::shared_ptr<AnimationController2D> GetGlobalAnimation(std::int32_t index) const;
  // A controller of the 2D set without an actor.
  std::shared_ptr<AnimationController2D> CreateAnimationController2D() const;

  // The controller a new actor of `kind` gets, over the set that kind plays.
  std::shared_ptr<AnimationControllerBase> MakeController(ActorKind kind, Actor2D* owner) const;
  // Makes an actor of `kind` and leaves its instance on the stack of `vm`: an instance of the class at
  // `classIndex` (made without its constructor) when that value is a class carrying Actor2D's type tag,
  // a plain Actor2D for any value that is no class. The actor joins the group, gets its controller
  // (trail, stencil and dynamic actors also get the controller's own instance as `anime`) and runs
  // Init. Raises, pushing nothing, for another class or a failing init function.
  SQRESULT CreateActor(HSQUIRRELVM vm, ActorKind kind, SQInteger classIndex, float x, float y,
                       float direction, HSQOBJECT initFunction, HSQOBJECT initArgument);

  // Binds the script class "Actor2DManager" into `torvan`; its instances look kinds up in `kinds`. Then
  // adds the create methods to the class Actor2D (bound before), where `this` is an actor and a manager
  // that is gone raises a script error.
  static void Register(Sqrat::Table torvan, const AnimationKinds& kinds);

  std::shared_ptr<Actor2DGroup> group;
  std::shared_ptr<AnimationSet2D> animationSet2D;
  std::shared_ptr<AnimationSet3D> animationSet3D;
  std::vector<std::shared_ptr<AnimationController2D>> globalAnimations;

 private:
  const AnimationKinds* kinds_ = nullptr;
  LiveBinderSet liveBinders_;
};

}  // namespace Torvan
