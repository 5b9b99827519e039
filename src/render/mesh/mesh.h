#pragma once

// A 3D model as loaded from a version-17 mesh file: a tree of nodes (depth-first pre-order, root first),
// each with a name and a local matrix, some with a vertex block of GPU buffers, subsets, materials and
// an optional skin.
//
// Types, for the mesh and take players built on them:
//   Mesh        owns its nodes; `nodes` ends with one null entry after the `nodeCount` real ones.
//   MeshNode    local matrix (row vectors), index in the mesh, parent (null for the root), name, vertex
//               block or null, one Material per material name of the block.
//   MeshVertex  the GPU side of a node: one 16-bit index buffer and the stream list: stream 0 positions
//               (12-byte stride), then every vector-1 stream (12), every texture-coordinate stream (8)
//               and every vector-2 stream (12), each group in file order. `Bind*` put a stream on an
//               input slot. No CPU copy of indices or streams is kept.
//   MeshSubset  draws triangleCount x 3 indices from startIndex with material `extra[0]`.
//   Skin        per-vertex weights (three floats, four u8 bone indices; 16 bytes) as a vertex buffer,
//               bone names and bone matrices.
//
// Mesh file (little-endian; string = u32 length + bytes):
//   a leading "BRMS" refuses the file; u32 version (17); header: skip 4, 1, string, 16, 1, 16, 1,
//   string. Root: name, 64-byte matrix, u32 attribute, u32 unused; then its child list.
//   Child list: u32 count, each child's node record followed by its own child list.
//   Node record: u32 kind, skip 11, string; kind 2: vertex block; name, matrix, attribute, u32 unused.
//   Vertex block: u8, 3 x 12-byte vectors, u32 attribute, u32 I, I x u16 indices, u32 V, V x 12
//   positions, u32 n + n x 12 skipped, u32 M + M material names, u32 S subsets (4 u32, u32 k, k u32 of
//   which the first four are kept), u32 L layers (each three flag + stream pairs: V x 12, V x 8,
//   V x 12), u32 skin flag [+ skin: u32 W, W x 16, u32 B, B x (name, 64-byte matrix)], u32 trailing.
//
// Refused, with an empty Mesh::Create result: a count or size beyond the bytes left, I above 65535, an
// index not below V, a subset reaching past I. A skin whose W is not V or that names a bone beyond B is
// dropped and its node draws unskinned.
//
// Nodes, subsets and skins come from fixed-size pools, vertex blocks and bone data from the "system"
// arena; streams pass through StackAllocator. Loading may run on the job thread.

#include "host/math/matrix.h"
#include "render/device/gpu_buffers.h"
#include "render/mesh/material.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Brel {

class FileBytes;
class MaterialSet;
class FileWriter;

struct MeshSubset {
  std::uint32_t startIndex = 0;
  std::uint32_t secondValue = 0;
  std::uint32_t thirdValue = 0;
  std::uint32_t triangleCount = 0;
  std::array<std::uint32_t, 4> extra{};  // extra[0]: index into the node's materials
  std::uint32_t MaterialIndex() const { return extra[0]; }
};

class Skin {
 public:
  static constexpr std::uint32_t kRecordBytes = 16;
  virtual ~Skin();
  // Weights, then bones. False when the file is cut short or a count exceeds it.
  virtual bool Read(FileBytes& file, std::uint32_t version, std::uint32_t vertexCount);
  virtual void Write(FileWriter& writer, std::uint32_t vertexCount) const;
  // W and W x 16 bytes; the vertex buffer is made only when W equals `vertexCount`.
  virtual bool ReadVertexWeights(FileBytes& file, std::uint32_t vertexCount);
  virtual void WriteVertexWeights(FileWriter& writer, std::uint32_t count) const;

  // Whether the weights fit the block: one record per vertex. Bone indices past the bone count are
  // fine: the skinned draw fills every palette entry the shader can address.
  bool Usable(std::uint32_t vertexCount) const { return recordCount == vertexCount; }

  std::uint8_t* records = nullptr;  // W x 16 bytes ("system" arena)
  std::uint32_t recordCount = 0;
  std::shared_ptr<D3D11VertexBuffer> buffer;
  MATRIX* bones = nullptr;  // boneCount matrices ("system" arena)
  std::uint32_t boneCount = 0;
  std::vector<std::string> boneNames;
};

class MeshVertex {
 public:
  static constexpr std::uint32_t kMaxIndices = 65535;

  // Binding. A stream number beyond its group binds nothing.
  virtual void BindIndexBuffer() const;
  virtual void BindPositions(std::uint32_t slot, std::uint32_t number) const;
  virtual void BindVectorStream1(std::uint32_t slot, std::uint32_t number) const;
  virtual void BindSkinStream(std::uint32_t slot) const;
  virtual void BindVectorStream2(std::uint32_t slot, std::uint32_t number) const;
  virtual void BindTexCoordStream(std::uint32_t slot, std::uint32_t number) const;
  virtual ~MeshVertex();
  // The whole block. False refuses the mesh.
  virtual bool Read(FileBytes& file, std::uint32_t version);
  // I, the indices, V and the positions.
  virtual bool ReadVertex(FileBytes& file, std::uint32_t version);
  // S and the subset records.
  virtual bool ReadSubsets(FileBytes& file, std::uint32_t version);

  std::array<VECTOR3, 3> vectors{};  // vectors[2]: the depth reference point
  std::uint32_t attribute = 0;
  std::uint32_t indexCount = 0;
  std::shared_ptr<D3D11IndexBuffer> indexBuffer;
  std::vector<std::shared_ptr<D3D11VertexBuffer>> streams;
  std::uint32_t subsetCount = 0;
  std::vector<MeshSubset*> subsets;  // pooled
  std::uint32_t vertexCount = 0;
  std::uint32_t vector1Count = 0, vector1First = 0;
  std::uint32_t texCoordCount = 0, texCoordFirst = 0;
  std::uint32_t vector2Count = 0, vector2First = 0;
  std::uint32_t skinFlag = 0;
  Skin* skin = nullptr;  // pooled; null without a usable skin
  std::uint32_t trailingValue = 0;
  std::uint32_t materialNameCount = 0;
  std::vector<std::string> materialNames;  // with ".mat" appended
  std::uint8_t leadingByte = 0;

 private:
  void BindStream(std::uint32_t slot, std::uint32_t first, std::uint32_t count, std::uint32_t number) const;
};

class MeshNode {
 public:
  virtual ~MeshNode();
  // One node record; materials are loaded and their textures resolved. False refuses the mesh.
  virtual bool Read(FileBytes& file, std::uint32_t version);
  // The same, taking the materials from the set of the whole load.
  bool Read(FileBytes& file, std::uint32_t version, MaterialSet& materialSet);
  // Attribute, name, matrix.
  virtual void Write(FileWriter& writer) const;
  virtual void SetParent(MeshNode* node) { parent = node; }

  MATRIX local = MatrixIdentity();
  std::uint32_t index = 0;
  MeshNode* parent = nullptr;
  std::uint32_t attribute = 0;
  std::string name;
  MeshVertex* vertex = nullptr;  // "system" arena
  std::vector<Material> materials;

  // Name, matrix, attribute and the unused word, the tail of every node record.
  bool ReadNameAndMatrix(FileBytes& file);
};

class Mesh {
 public:
  static constexpr std::uint32_t kVersion = 17;

  // Empty when the file does not open, is refused or does not fit in memory.
  static std::shared_ptr<Mesh> Create(const char* path);

  virtual ~Mesh();
  virtual bool Load(const char* path);
  // Two zero words: there is no mesh writer in the engine.
  virtual void Save(const char* path) const;

  std::vector<MeshNode*> nodes;  // pooled; then one null entry
  std::uint32_t nodeCount = 0;

 private:
  void Clear();
};

}  // namespace Brel
