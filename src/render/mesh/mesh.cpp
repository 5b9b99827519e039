#include "render/mesh/mesh.h"
#include "render/mesh/material_set.h"

#include "host/files/byte_order.h"
#include "host/files/file_bytes.h"
#include "host/files/file_writer.h"
#include "host/memory/allocator.h"
#include "host/memory/stack_allocator.h"
#include "host/package/package_reader.h"
#include "render/device/d3d11_graphics.h"
#include "render/mesh/object_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace Brel {

namespace {

// The smallest node record a child count can announce: kind, 11 skipped bytes, an empty string, an empty
// name, matrix, attribute, unused word and its own child count.
constexpr std::uint64_t kSmallestNodeRecord = 4 + 11 + 4 + 4 + 64 + 4 + 4 + 4;

void WriteU32(FileWriter& writer, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreU32(bytes, value);
  writer.Write(bytes, 4);
}

void WriteString(FileWriter& writer, const std::string& text) {
  WriteU32(writer, std::uint32_t(text.size()));
  writer.Write(text.data(), std::uint32_t(text.size()));
}

// A scratch block on the stack allocator for the length of one scope. The block may be null (too large
// for the allocator); the mark is popped either way.
class StackBlock {
 public:
  explicit StackBlock(std::size_t bytes) : data_(static_cast<std::uint8_t*>(StackAllocator::Push(bytes))) {}
  ~StackBlock() { StackAllocator::Pop(); }
  StackBlock(const StackBlock&) = delete;
  StackBlock& operator=(const StackBlock&) = delete;
  std::uint8_t* Data() const { return data_; }

 private:
  std::uint8_t* data_;
};

// Reads `count` records of `stride` bytes into an immutable vertex buffer. True with an empty pointer
// when there is nothing to read or no device to make it on.
bool ReadStream(FileBytes& file, std::uint32_t count, std::uint32_t stride,
                std::shared_ptr<D3D11VertexBuffer>& out) {
  if (!file.Fits(count, stride)) return false;
  const std::uint32_t bytes = count * stride;
  if (bytes == 0) return true;
  StackBlock block(bytes);
  if (!block.Data()) return false;
  file.Bytes(block.Data(), bytes);
  if (!file.Ok()) return false;
  if (D3D11Graphics::IsCreated()) out = D3D11Graphics::CreateVertexBuffer(bytes, stride, block.Data());
  return true;
}

MATRIX ReadMatrix(FileBytes& file) {
  MATRIX matrix;
  file.Bytes(matrix.m, sizeof matrix.m);
  return matrix;
}

}  // namespace

// ---- Skin ----

Skin::~Skin() {
  Allocator::Free(records, Allocator::kSystem);
  Allocator::Free(bones, Allocator::kSystem);
}

bool Skin::ReadVertexWeights(FileBytes& file, std::uint32_t vertexCount) {
  const std::uint32_t count = file.U32();
  if (!file.Fits(count, kRecordBytes)) return false;
  recordCount = count;
  if (count == 0) return true;
  records =
      static_cast<std::uint8_t*>(Allocator::Alloc(Allocator::kSystem, std::size_t(count) * kRecordBytes));
  if (!records) return false;
  file.Bytes(records, count * kRecordBytes);
  if (!file.Ok()) return false;
  if (count == vertexCount && D3D11Graphics::IsCreated())
    buffer = D3D11Graphics::CreateVertexBuffer(count * kRecordBytes, kRecordBytes, records);
  return true;
}

bool Skin::Read(FileBytes& file, std::uint32_t, std::uint32_t vertexCount) {
  if (!ReadVertexWeights(file, vertexCount)) return false;
  const std::uint32_t count = file.U32();
  if (!file.Fits(count, 4 + sizeof(MATRIX))) return false;
  boneCount = count;
  if (count == 0) return true;
  bones = static_cast<MATRIX*>(Allocator::Alloc(Allocator::kSystem, std::size_t(count) * sizeof(MATRIX)));
  if (!bones) return false;
  boneNames.reserve(count);
  for (std::uint32_t i = 0; i < count && file.Ok(); ++i) {
    boneNames.push_back(file.String());
    bones[i] = ReadMatrix(file);
  }
  return file.Ok();
}

void Skin::WriteVertexWeights(FileWriter& writer, std::uint32_t count) const {
  count = std::min(count, recordCount);
  WriteU32(writer, count);
  if (count) writer.Write(records, count * kRecordBytes);
}

void Skin::Write(FileWriter& writer, std::uint32_t vertexCount) const {
  WriteVertexWeights(writer, vertexCount);
  WriteU32(writer, boneCount);
  for (std::uint32_t i = 0; i < boneCount; ++i) {
    WriteString(writer, boneNames[i]);
    writer.Write(bones[i].m, sizeof bones[i].m);
  }
}

// ---- MeshVertex ----

MeshVertex::~MeshVertex() {
  for (MeshSubset* subset : subsets) ObjectPool<MeshSubset>::Delete(subset);
  ObjectPool<Skin>::Delete(skin);
}

void MeshVertex::BindIndexBuffer() const {
  D3D11Graphics::GetContext().SetIndexBuffer(indexBuffer ? indexBuffer->buffer : nullptr,
                                             gpu::Format::R16_UInt, 0);
}

void MeshVertex::BindStream(std::uint32_t slot, std::uint32_t first, std::uint32_t count,
                            std::uint32_t number) const {
  if (number >= count || first + number >= streams.size()) return;
  const auto& stream = streams[first + number];
  D3D11Graphics::GetContext().SetVertexBuffer(slot, stream ? stream->buffer : nullptr,
                                              stream ? stream->stride : 0, 0);
}

void MeshVertex::BindPositions(std::uint32_t slot, std::uint32_t number) const {
  BindStream(slot, 0, 1, number);
}
void MeshVertex::BindVectorStream1(std::uint32_t slot, std::uint32_t number) const {
  BindStream(slot, vector1First, vector1Count, number);
}
void MeshVertex::BindTexCoordStream(std::uint32_t slot, std::uint32_t number) const {
  BindStream(slot, texCoordFirst, texCoordCount, number);
}
void MeshVertex::BindVectorStream2(std::uint32_t slot, std::uint32_t number) const {
  BindStream(slot, vector2First, vector2Count, number);
}
void MeshVertex::BindSkinStream(std::uint32_t slot) const {
  if (!skin || !skin->buffer) return;
  D3D11Graphics::GetContext().SetVertexBuffer(slot, skin->buffer->buffer, Skin::kRecordBytes, 0);
}

bool MeshVertex::ReadVertex(FileBytes& file, std::uint32_t) {
  const std::uint32_t count = file.U32();
  if (!file.Ok()) return false;
  if (count > kMaxIndices) {
    std::printf("MeshVertex::ReadVertex error 32bit index no support\n");
    return false;
  }
  if (!file.Fits(count, 2)) return false;
  indexCount = count;
  // Indices stay on the stack until V is known: GL does not check them against the vertex count.
  StackBlock indices(std::size_t(count) * 2);
  if (count && !indices.Data()) return false;
  file.Bytes(indices.Data(), count * 2);
  std::uint16_t largest = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t index;
    std::memcpy(&index, indices.Data() + std::size_t(i) * 2, 2);
    largest = std::max(largest, index);
  }
  vertexCount = file.U32();
  if (!file.Ok() || (count && largest >= vertexCount)) return false;
  streams.emplace_back();
  if (!ReadStream(file, vertexCount, 12, streams.back())) return false;
  if (count && D3D11Graphics::IsCreated())
    indexBuffer = D3D11Graphics::CreateIndexBuffer(count * 2, indices.Data());
  return true;
}

bool MeshVertex::ReadSubsets(FileBytes& file, std::uint32_t) {
  const std::uint32_t count = file.U32();
  if (!file.Fits(count, 5 * 4)) return false;
  subsetCount = count;
  subsets.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    MeshSubset* subset = subsets.emplace_back(ObjectPool<MeshSubset>::New());
    subset->startIndex = file.U32();
    subset->secondValue = file.U32();
    subset->thirdValue = file.U32();
    subset->triangleCount = file.U32();
    const std::uint32_t values = file.U32();
    if (!file.Fits(values, 4)) return false;
    const std::uint32_t kept = std::min<std::uint32_t>(values, 4);
    for (std::uint32_t v = 0; v < kept; ++v) subset->extra[v] = file.U32();
    file.Skip((values - kept) * 4);
    const std::uint64_t end = std::uint64_t(subset->startIndex) + std::uint64_t(subset->triangleCount) * 3;
    if (!file.Ok() || end > indexCount) return false;
  }
  return true;
}

bool MeshVertex::Read(FileBytes& file, std::uint32_t version) {
  leadingByte = file.U8();
  for (VECTOR3& vector : vectors) {
    float xyz[3];
    file.Bytes(xyz, sizeof xyz);
    vector = {xyz[0], xyz[1], xyz[2]};
  }
  attribute = file.U32();
  if (!file.Ok() || !ReadVertex(file, version)) return false;
  const std::uint32_t skipped = file.U32();
  if (!file.Fits(skipped, 12)) return false;
  file.Skip(skipped * 12);
  materialNameCount = file.U32();
  if (!file.Fits(materialNameCount, 4)) return false;
  materialNames.reserve(materialNameCount);
  for (std::uint32_t i = 0; i < materialNameCount && file.Ok(); ++i)
    materialNames.push_back(file.String() + ".mat");
  if (!file.Ok() || !ReadSubsets(file, version)) return false;

  const std::uint32_t layers = file.U32();
  if (!file.Fits(layers, 3 * 4)) return false;
  std::vector<std::shared_ptr<D3D11VertexBuffer>> groups[3];
  static constexpr std::uint32_t kStrides[3] = {12, 8, 12};
  for (std::uint32_t layer = 0; layer < layers; ++layer) {
    for (int group = 0; group < 3; ++group) {
      const std::uint32_t flag = file.U32();
      if (!file.Ok()) return false;
      if (flag == 0) continue;
      if (!ReadStream(file, vertexCount, kStrides[group], groups[group].emplace_back())) return false;
    }
  }
  vector1First = std::uint32_t(streams.size());
  vector1Count = std::uint32_t(groups[0].size());
  texCoordFirst = vector1First + vector1Count;
  texCoordCount = std::uint32_t(groups[1].size());
  vector2First = texCoordFirst + texCoordCount;
  vector2Count = std::uint32_t(groups[2].size());
  for (auto& group : groups)
    for (auto& stream : group) streams.push_back(std::move(stream));

  skinFlag = file.U32();
  if (!file.Ok()) return false;
  if (skinFlag) {
    skin = ObjectPool<Skin>::New();
    if (!skin->Read(file, version, vertexCount)) return false;
    if (!skin->Usable(vertexCount)) {
      ObjectPool<Skin>::Delete(skin);
      skin = nullptr;
    }
  }
  trailingValue = file.U32();
  return file.Ok();
}

// ---- MeshNode ----

MeshNode::~MeshNode() { DeleteInSystemArena(vertex); }

bool MeshNode::ReadNameAndMatrix(FileBytes& file) {
  name = file.String();
  local = ReadMatrix(file);
  attribute = file.U32();
  file.U32();
  return file.Ok();
}

bool MeshNode::Read(FileBytes& file, std::uint32_t version) {
  MaterialSet materialSet;
  return Read(file, version, materialSet);
}

bool MeshNode::Read(FileBytes& file, std::uint32_t version, MaterialSet& materialSet) {
  const std::uint32_t kind = file.U32();
  file.Skip(11);
  file.String();
  if (!file.Ok()) return false;
  if (kind == 2) {
    vertex = NewInSystemArena<MeshVertex>();
    if (!vertex->Read(file, version)) return false;
    materials.clear();
    materials.reserve(vertex->materialNames.size());
    for (const std::string& materialName : vertex->materialNames)
      materials.push_back(materialSet.Get(materialName));
  }
  return ReadNameAndMatrix(file);
}

void MeshNode::Write(FileWriter& writer) const {
  WriteU32(writer, attribute);
  WriteString(writer, name);
  writer.Write(local.m, sizeof local.m);
}

// ---- Mesh ----

std::shared_ptr<Mesh> Mesh::Create(const char* path) {
  try {
    auto mesh = std::make_shared<Mesh>();
    if (!mesh->Load(path)) return nullptr;
    return mesh;
  } catch (const std::bad_alloc&) {
    return nullptr;  // an arena or pool out of memory fails the load like a bad file
  }
}

Mesh::~Mesh() { Clear(); }

void Mesh::Clear() {
  for (MeshNode* node : nodes) ObjectPool<MeshNode>::Delete(node);
  nodes.clear();
  nodeCount = 0;
}

bool Mesh::Load(const char* path) {
  Clear();
  PackageReader reader;
  if (!path || !reader.Open(path)) return false;
  FileBytes file(reader);
  char magic[4] = {};
  file.Bytes(magic, 4);
  if (!file.Ok() || std::memcmp(magic, "BRMS", 4) == 0) return false;
  reader.Seek(0, 0);
  const std::uint32_t version = file.U32();
  if (!file.Ok() || version != kVersion) return false;
  file.Skip(4 + 1);
  file.String();
  file.Skip(16 + 1 + 16 + 1);
  file.String();
  if (!file.Ok()) return false;

  MaterialSet materialSet;
  MeshNode* root = nodes.emplace_back(ObjectPool<MeshNode>::New());
  if (!root->ReadNameAndMatrix(file)) return Clear(), false;

  // Child lists by an explicit stack: a file may nest as deep as its bytes allow.
  struct Level {
    MeshNode* parent;
    std::uint32_t childrenLeft;
  };
  std::vector<Level> levels;
  auto readChildCount = [&](MeshNode* parent) {
    const std::uint32_t count = file.U32();
    if (!file.Fits(count, kSmallestNodeRecord - 4)) return false;
    if (count) levels.push_back({parent, count});
    return true;
  };
  if (!readChildCount(root)) return Clear(), false;
  while (!levels.empty()) {
    Level& level = levels.back();
    MeshNode* parent = level.parent;
    if (--level.childrenLeft == 0) levels.pop_back();
    MeshNode* node = nodes.emplace_back(ObjectPool<MeshNode>::New());
    node->index = std::uint32_t(nodes.size() - 1);
    node->SetParent(parent);
    if (!node->Read(file, version, materialSet) || !readChildCount(node)) return Clear(), false;
  }
  nodeCount = std::uint32_t(nodes.size());
  nodes.push_back(nullptr);
  return true;
}

void Mesh::Save(const char* path) const {
  FileWriter writer;
  if (!writer.Open(path)) return;
  WriteU32(writer, 0);
  WriteU32(writer, 0);
}

}  // namespace Brel
