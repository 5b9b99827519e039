#pragma once

// Brel::TakePlayer: evaluates one clip of one or more takes of the same hierarchy into a world matrix per
// node (row vectors), for skinning and node queries. Game thread only.
//
// Use: AddTake (the first take fixes the hierarchy), BuildNodes, Play(clip); each update Advance(units)
// then Apply. A clip number is take << 16 | clip: the high half picks the take in the order added, the
// low half the clip within it. A clip number beyond the takes or their clips is ignored by Play.
//
// Player nodes, one per node of the first take, in its order (parents before children):
//   TakePlayerRootNode       world from its own translation, rotation and scale (identity at start);
//   TakePlayerNode           a node without animation: copies its parent's world and passes the
//                            parent's translation, rotation and scale through;
//   TakeControllerCurveNode  an animated node: evaluates its three curves at the layer's time, composes
//                            scale and rotation with its parent's, places its translation by the
//                            parent's world; while a fade runs it blends from the values it had when the
//                            clip was selected. A take whose node has no curves for it makes it behave
//                            like a TakePlayerNode.
// Apply updates every node in order, then multiplies every world by `base` (the owner's transform).

#include "host/math/matrix.h"
#include "render/mesh/take.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Brel {

class TakePlayerNode;

struct TakeListEntry {
  std::shared_ptr<Take> take;
  std::uint32_t unused = 0;
  std::uint32_t firstClip = 0;  // running total of the clip counts of the takes before it
};

// The one playback layer of a player. `remaining` counts the units of a fade still to run and `weight`
// is the share of the new clip; the fade acts only while `remaining` is not 0.
struct TakePlaybackLayer {
  static constexpr std::uint32_t kNoClip = 0xFFFFFFFFu;

  const std::vector<TakeListEntry>* takes = nullptr;
  std::uint32_t clip = kNoClip;
  std::uint32_t time = 0;
  std::uint32_t clipLength = 0;
  std::uint32_t remaining = 0;
  float weight = 1.0f;
  std::uint32_t nodeCount = 0;
  std::vector<TakePlayerNode*> nodes;

  // False, changing nothing, for a clip number beyond the takes or their clips.
  bool SelectClip(std::uint32_t clipNumber);
  void Advance(std::uint32_t units);
};

class TakePlayerNode {
 public:
  virtual ~TakePlayerNode() = default;
  virtual void SetLayer(TakePlaybackLayer* playbackLayer) { layer = playbackLayer; }
  virtual void Update();
  virtual void SelectClip(const TakeNode* /*node*/, std::uint32_t /*clip*/) {}
  virtual void Seek(std::uint32_t /*time*/) {}

  MATRIX world = MatrixIdentity();
  VECTOR3 translation{};
  VECTOR4 rotation{0, 0, 0, 1};
  VECTOR3 scale{1, 1, 1};
  TakePlaybackLayer* layer = nullptr;
  TakePlayerNode* parent = nullptr;
  std::uint32_t index = 0;
};

class TakePlayerRootNode : public TakePlayerNode {
 public:
  void Update() override;
};

class TakeControllerCurveNode : public TakePlayerNode {
 public:
  // Starts on clip 0 of `node`.
  explicit TakeControllerCurveNode(const TakeNode* node);
  void Update() override;
  void SelectClip(const TakeNode* node, std::uint32_t clip) override;
  void Seek(std::uint32_t time) override;

  template <class Value>
  struct Cursor {
    const TakeCurve<Value>* curve = nullptr;
    std::uint32_t key = 0;
    std::uint32_t time = 0;
  };
  VECTOR3 fromTranslation{};
  VECTOR4 fromRotation{0, 0, 0, 1};
  VECTOR3 fromScale{1, 1, 1};
  Cursor<VECTOR3> translationCursor;
  Cursor<VECTOR4> rotationCursor;
  Cursor<VECTOR3> scaleCursor;
};

class TakePlayer {
 public:
  TakePlayer() = default;
  ~TakePlayer();
  TakePlayer(const TakePlayer&) = delete;
  TakePlayer& operator=(const TakePlayer&) = delete;

  // False for an empty take or one whose hierarchy differs from the first take's (node count, and the
  // parent index of every node after the root).
  bool AddTake(std::shared_ptr<Take> take);
  // Drops every take and the player nodes; the next AddTake fixes the hierarchy anew.
  void ClearTakes();
  // Player nodes from the first take; nothing without a take. Rebuilds when called again.
  void BuildNodes();
  // Selects the clip and applies it once. `nodeName` is not used.
  void Play(std::uint32_t clipNumber, const char* nodeName = "");
  void Advance(std::uint32_t units);
  void Apply();
  // The player node of that name in the first take; null when unknown (the root's name included) or
  // before BuildNodes.
  TakePlayerNode* FindNode(const char* name) const;

  const std::vector<TakePlayerNode*>& Nodes() const { return nodes_; }
  TakePlaybackLayer& Layer() { return layer_; }
  std::uint32_t ClipCount() const { return clipCount_; }
  // Changes whenever the player nodes are freed, so holders of node pointers can tell theirs are gone.
  std::uint32_t NodeGeneration() const { return nodeGeneration_; }

  MATRIX base = MatrixIdentity();

 private:
  void FreeNodes();

  std::vector<TakeListEntry> takes_;
  std::uint32_t clipCount_ = 0;
  Take* firstTake_ = nullptr;
  TakePlayerNode* root_ = nullptr;
  std::vector<TakePlayerNode*> nodes_;
  TakePlaybackLayer layer_;
  std::uint32_t nodeGeneration_ = 0;
};

// Spherical interpolation from `a` to `b` along the shorter arc (exposed for tests).
VECTOR4 TakeSlerp(const VECTOR4& a, const VECTOR4& b, float t);

}  // namespace Brel
