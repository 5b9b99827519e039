#pragma once

// Torvan::Actor2DGroup: holds the actors a manager creates, with the collision world and the camera
// they use. This is the part actors read: the members, the dirty flag that asks for a rebuild, the
// world, the camera and Add. Held by std::shared_ptr; actors refer to their group weakly, so an actor
// that outlives its group sees none. Game thread only.

#include <cstdint>
#include <list>
#include <memory>

#include "host/script/script_callback.h"
#include "sqrat.h"
#include "squirrel.h"

namespace Torvan {

class Actor2D;
class Camera2D;
class World2D;

// One member: the actor, and the group's script reference to the actor's instance.
struct Actor2DMember {
  std::shared_ptr<Actor2D> actor;
  HSQOBJECT script;
};

class Actor2DGroup : public std::enable_shared_from_this<Actor2DGroup> {
 public:
  Actor2DGroup() = default;
  Actor2DGroup(const Actor2DGroup&) = delete;
  Actor2DGroup& operator=(const Actor2DGroup&) = delete;
  // Releases the members' script references and prints "Actor2DGroup::Destroy".
  virtual ~Actor2DGroup();

  // Appends `actor`, takes a script reference to its instance, makes this its group and asks for a
  // rebuild. The group must be held by std::shared_ptr.
  void Add(const std::shared_ptr<Actor2D>& actor);
  void MarkDirty() { dirty = true; }
  World2D* GetWorld() const { return world.get(); }
  Camera2D* GetCamera() const { return camera; }

  std::list<Actor2DMember> members;
  bool dirty = false;
  std::shared_ptr<World2D> world;
  ScriptCallback onHitCollision, onHitActor, onMove;
  Sqrat::Object cameraObject;
  Camera2D* camera = nullptr;
};

}  // namespace Torvan
