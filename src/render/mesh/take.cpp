#include "render/mesh/take.h"

#include "host/files/file_bytes.h"
#include "host/memory/allocator.h"
#include "host/package/package_reader.h"
#include "render/mesh/object_pool.h"

#include <cstring>
#include <new>

namespace Brel {

namespace {

template <class T>
T* AllocArray(std::uint64_t count) {
  if (count == 0) return nullptr;
  void* block = Allocator::Alloc(Allocator::kSystem, std::size_t(count * sizeof(T)));
  if (!block) throw std::bad_alloc();
  return static_cast<T*>(block);
}

template <class Value>
bool ReadCurve(FileBytes& file, TakeCurve<Value>& curve) {
  const std::uint32_t keys = file.U32();
  // Each key is followed later by its value; checking the pair keeps K + 1 from wrapping.
  if (keys == 0 || !file.Fits(keys, 4 + sizeof(Value))) return false;
  curve.keys = AllocArray<std::uint32_t>(std::uint64_t(keys) + 1);
  curve.keyCount = keys;
  file.Bytes(curve.keys, keys * 4);
  curve.keys[keys] = TakeNode::kNoKey;
  AdjustTakeKeys(curve.keys, keys);
  const std::uint32_t values = file.U32();
  if (!file.Ok() || values != keys) return false;
  curve.values = AllocArray<Value>(std::uint64_t(keys) + 1);
  file.Bytes(curve.values, keys * std::uint32_t(sizeof(Value)));
  curve.values[keys] = curve.values[keys - 1];
  return file.Ok();
}

template <class Value>
void FreeCurves(TakeCurve<Value>* curves, std::uint32_t count) {
  if (!curves) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    Allocator::Free(curves[i].keys, Allocator::kSystem);
    Allocator::Free(curves[i].values, Allocator::kSystem);
  }
  Allocator::Free(curves, Allocator::kSystem);
}

template <class Value>
TakeCurve<Value>* NewCurves(std::uint32_t count) {
  TakeCurve<Value>* curves = AllocArray<TakeCurve<Value>>(count);
  for (std::uint32_t i = 0; i < count; ++i) ::new (&curves[i]) TakeCurve<Value>();
  return curves;
}

// Name, flag and an empty child list.
constexpr std::uint64_t kSmallestNodeRecord = 4 + 1 + 4;

}  // namespace

void AdjustTakeKeys(std::uint32_t* keys, std::uint32_t count) {
  for (std::uint32_t i = 1; i < count; ++i)
    if (keys[i] - keys[i - 1] < 20) keys[i - 1] = keys[i] - 1;
  if (count) keys[0] = 0;
}

TakeNode::~TakeNode() {
  FreeCurves(translations, clipCount);
  FreeCurves(rotations, clipCount);
  FreeCurves(scales, clipCount);
}

bool TakeNode::Read(FileBytes& file, std::uint32_t clips) {
  name = file.String();
  animated = file.U8();
  if (!file.Ok()) return false;
  if (!animated || clips == 0) return true;
  // Three curves of at least one key each per clip.
  if (!file.Fits(clips, 3 * (4 + 4 + 4) + 12 + 16 + 12)) return false;
  clipCount = clips;
  translations = NewCurves<VECTOR3>(clips);
  rotations = NewCurves<VECTOR4>(clips);
  scales = NewCurves<VECTOR3>(clips);
  for (std::uint32_t clip = 0; clip < clips; ++clip) {
    if (!ReadCurve(file, translations[clip]) || !ReadCurve(file, rotations[clip]) ||
        !ReadCurve(file, scales[clip]))
      return false;
  }
  return true;
}

std::shared_ptr<Take> Take::Create(const char* path) {
  try {
    auto take = std::make_shared<Take>();
    if (!take->Load(path)) return nullptr;
    return take;
  } catch (const std::bad_alloc&) {
    return nullptr;  // an arena or pool out of memory fails the load like a bad file
  }
}

Take::~Take() { Clear(); }

void Take::Clear() {
  for (TakeNode* node : nodes) ObjectPool<TakeNode>::Delete(node);
  nodes.clear();
  nodeCount = 0;
  Allocator::Free(clipLengths, Allocator::kSystem);
  clipLengths = nullptr;
  clipCount = 0;
  clipNames.clear();
  nodeNames.clear();
}

bool Take::Load(const char* path) {
  Clear();
  PackageReader reader;
  if (!path || !reader.Open(path)) return false;
  char magic[4] = {};
  if (reader.Read(magic, 4) && reader.GetLastCount() == 4 && std::memcmp(magic, "BRTK", 4) == 0) return false;
  reader.Seek(0, 0);
  FileBytes file(reader);

  const std::uint32_t clips = file.U32();
  if (!file.Fits(clips, 4 + 4 + 4)) return false;
  clipCount = clips;
  for (std::uint32_t i = 0; i < clips && file.Ok(); ++i) {
    std::string name = file.String();
    clipNames[name] = file.U32();
  }
  if (!file.Fits(clips, 4)) return Clear(), false;
  clipLengths = AllocArray<std::uint32_t>(clips);
  file.Bytes(clipLengths, clips * 4);

  TakeNode* root = nodes.emplace_back(ObjectPool<TakeNode>::New());
  root->name = file.String();
  root->animated = file.U8();

  struct Level {
    TakeNode* parent;
    std::uint32_t childrenLeft;
  };
  std::vector<Level> levels;
  auto readChildCount = [&](TakeNode* parent) {
    const std::uint32_t count = file.U32();
    if (!file.Fits(count, kSmallestNodeRecord)) return false;
    if (count) levels.push_back({parent, count});
    return true;
  };
  if (!readChildCount(root)) return Clear(), false;
  while (!levels.empty()) {
    Level& level = levels.back();
    TakeNode* parent = level.parent;
    if (--level.childrenLeft == 0) levels.pop_back();
    TakeNode* node = nodes.emplace_back(ObjectPool<TakeNode>::New());
    node->index = std::uint32_t(nodes.size() - 1);
    node->parent = parent;
    if (!node->Read(file, clips)) return Clear(), false;
    nodeNames[node->name] = node->index;
    if (!readChildCount(node)) return Clear(), false;
  }
  nodeCount = std::uint32_t(nodes.size());
  nodes.push_back(nullptr);
  return true;
}

}  // namespace Brel
