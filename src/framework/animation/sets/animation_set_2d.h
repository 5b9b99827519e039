#pragma once

// Torvan::AnimationSet2D: the shared, read-only data of 2D animations. Takes (key frames over layers)
// in file order, the ids scripts and controllers find them by (several ids may name one take), the
// reference takes whose textures the texture binders expose, and the part store of older files.
//
// A load parses the whole file into a staging area first; the set changes only when the file parsed:
// its takes are appended, its ids and aliases entered into the take table (as if the file had been
// read in place), the reference ids replaced and the binders rebuilt. A malformed file leaves the set
// as it was and writes one debug-output line with the file, the byte offset and the reason.
//
// The binders live in storage made once per set for 255 entries, so no later load moves a binder that
// a layer points to. Background loads parse on the job thread and merge on the game thread.

#include "framework/animation/layers/animation_kinds.h"
#include "framework/animation/layers/layer_load_context.h"
#include "framework/animation/sets/take_data.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "squirrel.h"

namespace Torvan {

struct Animation2DProperty;
struct StagedSetFile;

class AnimationSet2D : public std::enable_shared_from_this<AnimationSet2D> {
 public:
  static constexpr std::size_t kBinderCapacity = 255;
  static constexpr std::size_t kNewFormatBinders = LayerLoadContext::kBinderSlots;
  static constexpr std::uint8_t kNewFormatVersion = 17;
  // The id ReferenceTakeIds gives for an entry the file marks absent.
  static constexpr std::uint32_t kAbsentReference = 0xFFFFFFFF;

  AnimationSet2D();
  ~AnimationSet2D();
  AnimationSet2D(const AnimationSet2D&) = delete;
  AnimationSet2D& operator=(const AnimationSet2D&) = delete;

  // Reads a set file through the current package set and adds its takes. `paletteName` null or
  // empty: no palette. False, the set unchanged, when the file cannot be opened, has a version this
  // engine does not read, or is malformed.
  bool Load(const char* path, const char* paletteName, const AnimationKinds& kinds);
  // The same with the parse on the job thread; the set takes the result on the game thread, and then
  // `callback` (a script closure; anything else: no call) receives the result with `env` as `this`.
  // Without a path the callback gets false at once.
  void LoadBackground(const char* path, const char* paletteName, const AnimationKinds& kinds, HSQUIRRELVM vm,
                      HSQOBJECT env, HSQOBJECT callback);

  // Appends one take described by `property` (set_from_property.cpp): one rectangle layer showing the
  // cells of a sheet texture or the pictures of a folder, and maps its id to it. False, the set
  // unchanged, for a null property and every refusal.
  bool Create(const Animation2DProperty* property, const AnimationKinds& kinds);

  // The take an id leads to, or null.
  const Actor2DTakeData* FindTake(std::uint32_t id) const;
  const std::map<std::uint32_t, Actor2DTakeData*>& TakeTable() const { return takeTable_; }
  const TakeList& Takes() const { return takes_; }
  const std::vector<std::uint32_t>& ReferenceTakeIds() const { return referenceIds_; }
  std::span<const TextureBinder> Binders() const { return {binders_.get(), binderCount_}; }
  // Puts `binder` in place of binder `index`, where the layers that use it keep finding it. False,
  // writing nothing, for an index past the binders the last load made.
  bool ReplaceBinder(std::size_t index, TextureBinder binder);
  std::vector<std::shared_ptr<IAnimationLayer>>& Parts() { return parts_; }

 private:
  // A parse that does not touch the set: the job thread's half of a load.
  struct Parse;
  static std::unique_ptr<Parse> ParseFile(const std::string& path, const std::string& paletteName,
                                          const AnimationKinds& kinds, const TextureBinder* binders);
  // The game thread's half: takes over a parsed file.
  void Merge(StagedSetFile& staged);
  void RebuildBinders();
  // Older files: one binder a reference take, over the source record of its first sprite part.
  void RebuildOlderBinders();

  std::map<std::uint32_t, Actor2DTakeData*> takeTable_;
  TakeList takes_;
  std::vector<std::uint32_t> referenceIds_;
  std::unique_ptr<TextureBinder[]> binders_;
  std::size_t binderCount_ = 0;
  std::vector<std::shared_ptr<IAnimationLayer>> parts_;
};

}  // namespace Torvan
