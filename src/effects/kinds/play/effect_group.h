#pragma once

// One running effect: the tasks made for one request of a definition, where it sits, its speed and
// the caller's hooks. The effect singleton (effect.h) owns its groups and deletes a group at the
// frame's housekeeping once it lists no task (counting its children's) or was killed. A task of a
// shared emitter is listed by every group it serves; the groups it serves besides its own are that
// group's children.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "effects/kinds/definition/eft_param.h"
#include "effects/kinds/play/eft_arena.h"
#include "effects/runtime/core/object.h"
#include "effects/runtime/math/attachment.h"

namespace Ov {

class tEftBase;

class alignas(64) cEftGroup : public Object, public cEftArenaObject {
 public:
  enum Flags : std::uint32_t { kPaused = 1u << 0, kStopRequest = 1u << 2, kFinishRequest = 1u << 3 };

  cEftGroup(std::int32_t groupId, const cEftHeader& definitionHeader, const cAttachmentRot& at);
  // Each listed task gets onTaskRemoved and is detached from this group, then onEnd runs; the group
  // leaves its parent's children and its children lose their parent; then kill.
  ~cEftGroup() override;

  // Ends every listed task and deletes the attached shapes, once.
  void kill();
  // The stop operation of every listed task.
  void stop();
  // Removes every occurrence of the task (task destructors, on any thread).
  void removeTask(tEftBase* task);
  // The tasks listed here and in the children.
  std::size_t liveTaskCount() const;

  // The frame flags (Flags): cleared by the effect singleton's update when its walk reaches the group,
  // read by the tasks' updates. Set and cleared only through these calls, on the game thread between
  // scheduler frames: the singleton keeps, outside its groups, which of them have flags to clear or a
  // hook to run, so that its walk reads no other group.
  std::uint32_t flags() const { return flags_; }
  void setFlags(std::uint32_t bits);
  void clearFlags(std::uint32_t bits);
  // Called by the effect singleton's update each frame while the group is live (effect.h says where).
  // Set on the game thread between scheduler frames.
  const std::function<void(cEftGroup*)>& onFrame() const { return onFrame_; }
  void setOnFrame(std::function<void(cEftGroup*)> hook);

  // Laid out by line, for the frame's passes over every group. The first line holds what the effect
  // singleton's walk reads of a group that has flags to clear or a hook (dead, flags, onFrame, and the
  // user word that the bridge's pass after the hook reads); the tasks' updates read it too (flags,
  // speed). The second holds what the housekeeping reads (tasks, children). The third and fourth hold
  // the rest of what the updates read, the task hook (tested first), the attachment, which the kinds'
  // updates read and the caller moves, and the header, which ends the fourth line: an update reads
  // three lines of its group, a draw the header's one.
  float speed = 1.0f;
  std::int32_t id;
  std::uint8_t dead = 0;

 private:
  friend class sEffect;
  static constexpr std::uint32_t kUnlisted = ~std::uint32_t(0);

  std::uint32_t flags_ = 0;
  std::function<void(cEftGroup*)> onFrame_;

 public:
  void* user = nullptr;
  alignas(64) std::vector<tEftBase*> tasks;
  std::vector<cEftGroup*> children;
  cEftGroup* parent = nullptr;

 private:
  // The group's place in the effect singleton's list (kUnlisted outside it), kept by the singleton.
  std::uint32_t slot_ = kUnlisted;

 public:
  alignas(64) std::function<void(tEftBase*)> onTaskUpdate;
  cAttachmentRot attachment;
  cEftHeader header;
  std::mutex mutex;  // guards `tasks` against removeTask only
  std::function<void(cEftGroup*)> onEnd;
  std::function<void(tEftBase*)> onTaskRemoved;
  std::vector<std::unique_ptr<Object>> attached;  // collision shapes, deleted by kill
};

}  // namespace Ov
