#pragma once

// Torvan::AnimationSet3D: the motions of 3D animations, each a mesh with an optional take, by motion id.
// Controllers hold the set and their own references to what they play, so clearing or replacing an
// entry never takes a model away from a controller that shows it.
//
// Background loads never touch the table from the job thread: the job loads into an entry of its own
// and the game thread installs it when the work is done (before the script's completion, and also
// when there is none).

#include "render/mesh/mesh.h"
#include "render/mesh/take.h"

#include <cstdint>
#include <map>
#include <memory>

#include "sqrat.h"

namespace Torvan {

class AnimationSet3D : public std::enable_shared_from_this<AnimationSet3D> {
 public:
  struct Entry {
    std::shared_ptr<Brel::Mesh> mesh;  // may be empty
    std::shared_ptr<Brel::Take> take;  // may be empty
  };

  void Clear() { motions_.clear(); }
  // Loads the files given (null: none). False, leaving the table as it was, when neither loads; else the
  // entry for `id` is replaced as a whole, an empty mesh or take included.
  bool Load(std::int32_t id, const char* meshPath, const char* takePath);
  // The same on the job thread; `callback` (a script closure, else nothing is called) receives the
  // result on the game thread with `env` as `this`. Without a mesh path the callback gets false at once.
  void LoadBackground(std::int32_t id, const char* meshPath, const char* takePath, HSQUIRRELVM vm,
                      HSQOBJECT env, HSQOBJECT callback);

  const Entry* Find(std::int32_t id) const;
  const std::map<std::int32_t, Entry>& Motions() const { return motions_; }

 private:
  // False when neither file loads.
  static bool LoadEntry(const char* meshPath, const char* takePath, Entry& entry);

  std::map<std::int32_t, Entry> motions_;
};

// Binds the script class "AnimationSet3D" into `torvan`.
void RegisterAnimationSet3DClass(Sqrat::Table torvan);

}  // namespace Torvan
