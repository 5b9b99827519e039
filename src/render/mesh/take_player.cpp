#include "render/mesh/take_player.h"

#include "render/mesh/object_pool.h"

#include <algorithm>
#include <cmath>

namespace Brel {

namespace {

VECTOR3 Lerp(const VECTOR3& a, const VECTOR3& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

VECTOR3 Multiply(const VECTOR3& a, const VECTOR3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Rotation `first` followed by rotation `then`: the product then x first.
VECTOR4 Followed(const VECTOR4& first, const VECTOR4& then) {
  const VECTOR4& a = then;
  const VECTOR4& b = first;
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rows of the rotation matrix of `q` scaled by `s`, fourth row (position, 1).
MATRIX Compose(const VECTOR4& q, const VECTOR3& s, const VECTOR3& position) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  MATRIX m;
  m.m[0][0] = s.x * (1 - 2 * (yy + zz));
  m.m[0][1] = s.x * (2 * (xy + wz));
  m.m[0][2] = s.x * (2 * (xz - wy));
  m.m[1][0] = s.y * (2 * (xy - wz));
  m.m[1][1] = s.y * (1 - 2 * (xx + zz));
  m.m[1][2] = s.y * (2 * (yz + wx));
  m.m[2][0] = s.z * (2 * (xz + wy));
  m.m[2][1] = s.z * (2 * (yz - wx));
  m.m[2][2] = s.z * (1 - 2 * (xx + yy));
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1;
  return m;
}

// The factor between key i and key i + 1; 0 at the last key. Keys that do not increase give 0 or 1.
template <class Value>
float Factor(const TakeControllerCurveNode::Cursor<Value>& cursor, std::uint32_t time) {
  const TakeCurve<Value>& curve = *cursor.curve;
  const std::uint32_t i = cursor.key;
  if (i + 1 >= curve.keyCount) return 0.0f;
  const std::uint32_t from = curve.keys[i], to = curve.keys[i + 1];
  if (to <= from || time <= from) return 0.0f;
  return std::min(1.0f, float(time - from) / float(to - from));
}

template <class Value>
void SeekCursor(TakeControllerCurveNode::Cursor<Value>& cursor, std::uint32_t time) {
  if (!cursor.curve) return;
  std::uint32_t i = time < cursor.time ? 0 : cursor.key;
  const TakeCurve<Value>& curve = *cursor.curve;
  while (i + 1 < curve.keyCount && time >= curve.keys[i + 1]) ++i;
  cursor.key = i;
  cursor.time = time;
}

}  // namespace

VECTOR4 TakeSlerp(const VECTOR4& a, const VECTOR4& b, float t) {
  float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  VECTOR4 to = b;
  if (cosine < 0) {
    cosine = -cosine;
    to = {-b.x, -b.y, -b.z, -b.w};
  }
  float wa = 1 - t, wb = t;
  if (cosine < 0.99999f) {
    const float angle = std::atan2(std::sqrt(1 - cosine * cosine), cosine);
    const float sine = std::sin(angle);
    wa = std::sin((1 - t) * angle) / sine;
    wb = std::sin(t * angle) / sine;
  }
  return {a.x * wa + to.x * wb, a.y * wa + to.y * wb, a.z * wa + to.z * wb, a.w * wa + to.w * wb};
}

// ---- Player nodes ----

void TakePlayerNode::Update() {
  if (!parent) return;
  world = parent->world;
  translation = parent->translation;
  rotation = parent->rotation;
  scale = parent->scale;
}

void TakePlayerRootNode::Update() { world = Compose(rotation, scale, translation); }

TakeControllerCurveNode::TakeControllerCurveNode(const TakeNode* node) { SelectClip(node, 0); }

void TakeControllerCurveNode::SelectClip(const TakeNode* node, std::uint32_t clip) {
  fromTranslation = translation;
  fromRotation = rotation;
  fromScale = scale;
  const bool curves = node && node->animated && node->translations && clip < node->clipCount;
  translationCursor = {curves ? &node->translations[clip] : nullptr, 0, 0};
  rotationCursor = {curves ? &node->rotations[clip] : nullptr, 0, 0};
  scaleCursor = {curves ? &node->scales[clip] : nullptr, 0, 0};
}

void TakeControllerCurveNode::Seek(std::uint32_t time) {
  SeekCursor(translationCursor, time);
  SeekCursor(rotationCursor, time);
  SeekCursor(scaleCursor, time);
}

void TakeControllerCurveNode::Update() {
  if (!translationCursor.curve || !parent) {
    TakePlayerNode::Update();
    return;
  }
  const std::uint32_t time = translationCursor.time;
  {
    const auto& c = translationCursor;
    translation = Lerp(c.curve->values[c.key], c.curve->values[c.key + 1], Factor(c, time));
  }
  {
    const auto& c = rotationCursor;
    rotation = TakeSlerp(c.curve->values[c.key], c.curve->values[c.key + 1], Factor(c, rotationCursor.time));
  }
  {
    const auto& c = scaleCursor;
    scale = Lerp(c.curve->values[c.key], c.curve->values[c.key + 1], Factor(c, scaleCursor.time));
  }
  scale = Multiply(scale, parent->scale);
  rotation = Followed(rotation, parent->rotation);
  if (layer && layer->remaining != 0) {
    const float w = layer->weight;
    scale = Lerp(fromScale, scale, w);
    rotation = TakeSlerp(fromRotation, rotation, w);
    translation = Lerp(fromTranslation, translation, w);
  }
  world = Compose(rotation, scale, Vec3TransformCoord(translation, parent->world));
}

// ---- Playback layer ----

bool TakePlaybackLayer::SelectClip(std::uint32_t clipNumber) {
  if (!takes || takes->empty()) return false;
  const std::uint32_t takeIndex = clipNumber >> 16, clipIndex = clipNumber & 0xFFFF;
  if (takeIndex >= takes->size()) return false;
  const Take& take = *(*takes)[takeIndex].take;
  if (clipIndex >= take.clipCount) return false;
  clip = clipNumber;
  time = 0;
  clipLength = take.clipLengths[clipIndex];
  for (std::uint32_t i = 0; i < nodeCount; ++i) {
    nodes[i]->SelectClip(i < take.nodeCount ? take.nodes[i] : nullptr, clipIndex);
    nodes[i]->Seek(0);
  }
  remaining = 0;
  weight = 1.0f;
  return true;
}

void TakePlaybackLayer::Advance(std::uint32_t units) {
  if (remaining < units) {
    remaining = 0;
    weight = 1.0f;
  } else if (units != 0) {
    const std::uint32_t before = remaining;
    remaining -= units;
    weight += (1.0f - weight) / (float(before) / float(units));
  }
  time = clipLength == 0 ? 0 : std::uint32_t((std::uint64_t(time) + units) % clipLength);
  for (TakePlayerNode* node : nodes) node->Seek(time);
}

// ---- TakePlayer ----

TakePlayer::~TakePlayer() { FreeNodes(); }

void TakePlayer::FreeNodes() {
  for (TakePlayerNode* node : nodes_) DeleteInSystemArena(node);
  nodes_.clear();
  root_ = nullptr;
  layer_.nodes.clear();
  layer_.nodeCount = 0;
  ++nodeGeneration_;
}

void TakePlayer::ClearTakes() {
  FreeNodes();
  takes_.clear();
  clipCount_ = 0;
  firstTake_ = nullptr;
  layer_.clip = TakePlaybackLayer::kNoClip;
}

bool TakePlayer::AddTake(std::shared_ptr<Take> take) {
  if (!take) return false;
  if (firstTake_) {
    if (take->nodeCount != firstTake_->nodeCount) return false;
    for (std::uint32_t i = 1; i < take->nodeCount; ++i)
      if (take->nodes[i]->parent->index != firstTake_->nodes[i]->parent->index) return false;
  } else {
    firstTake_ = take.get();
  }
  const std::uint32_t clips = take->clipCount;
  takes_.push_back({std::move(take), 0, clipCount_});
  clipCount_ += clips;
  return true;
}

void TakePlayer::BuildNodes() {
  if (!firstTake_) return;
  FreeNodes();
  const Take& take = *firstTake_;
  nodes_.reserve(take.nodeCount);
  for (std::uint32_t i = 0; i < take.nodeCount; ++i) {
    const TakeNode* node = take.nodes[i];
    TakePlayerNode* player;
    if (i == 0)
      player = NewInSystemArena<TakePlayerRootNode>();
    else if (node->animated)
      player = NewInSystemArena<TakeControllerCurveNode>(node);
    else
      player = NewInSystemArena<TakePlayerNode>();
    player->index = i;
    if (i) player->parent = nodes_[node->parent->index];
    player->SetLayer(&layer_);
    nodes_.push_back(player);
  }
  root_ = nodes_.front();
  layer_.takes = &takes_;
  layer_.clip = TakePlaybackLayer::kNoClip;
  layer_.remaining = 0;
  layer_.weight = 1.0f;
  layer_.nodes = nodes_;
  layer_.nodeCount = std::uint32_t(nodes_.size());
}

void TakePlayer::Play(std::uint32_t clipNumber, const char*) {
  if (!layer_.SelectClip(clipNumber)) return;
  layer_.remaining = 0;
  layer_.weight = 0.0f;
  Apply();
}

void TakePlayer::Advance(std::uint32_t units) { layer_.Advance(units); }

void TakePlayer::Apply() {
  for (TakePlayerNode* node : nodes_) node->Update();
  for (TakePlayerNode* node : nodes_) node->world = MatrixMultiply(node->world, base);
}

TakePlayerNode* TakePlayer::FindNode(const char* name) const {
  if (!firstTake_ || !name) return nullptr;
  const auto found = firstTake_->nodeNames.find(name);
  if (found == firstTake_->nodeNames.end() || found->second >= nodes_.size()) return nullptr;
  return nodes_[found->second];
}

}  // namespace Brel
