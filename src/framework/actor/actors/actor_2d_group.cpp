#include "framework/actor/actors/actor_2d_group.h"

#include <cstdio>

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/world/world_2d.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callbacks.h"

namespace Torvan {

Actor2DGroup::~Actor2DGroup() {
  for (Actor2DMember& member : members) ReleaseObjectHook(member.script);
  members.clear();
  ReleaseSqratObjectHook(cameraObject);
  std::fputs("Actor2DGroup::Destroy\n", stdout);
}

void Actor2DGroup::Add(const std::shared_ptr<Actor2D>& actor) {
  if (!actor) return;
  Actor2DMember& member = members.emplace_back(Actor2DMember{actor, {}});
  sq_resetobject(&member.script);
  // A reference only into a live main machine, which the release hook gives it back to.
  if (ScriptCallbacksLive()) {
    member.script = actor->ScriptObject();
    sq_addref(GetMainVM(), &member.script);
  }
  actor->ownerGroup = weak_from_this();
  actor->groupNode = std::prev(members.end());
  dirty = true;
}

}  // namespace Torvan
