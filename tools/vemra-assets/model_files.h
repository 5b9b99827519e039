#pragma once

// Writers for the 3D files the engine reads: version-17 meshes, ".mat" materials (the current layout
// and the older ones) and take files, plus the demo's skinned tube and its take. Plain data in, file
// bytes out; nothing here depends on the engine.

#include "image_files.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vemra::assets {

using Matrix4 = std::array<float, 16>;  // row by row, row vectors (translation in the fourth row)
Matrix4 IdentityMatrix();
Matrix4 TranslationMatrix(float x, float y, float z);

struct MeshSubsetData {
  std::uint32_t startIndex = 0;
  std::uint32_t triangleCount = 0;
  std::uint32_t material = 0;
};

struct MeshSkinData {
  std::vector<std::array<float, 3>> weights;       // one per vertex
  std::vector<std::array<std::uint8_t, 4>> bones;  // one per vertex
  std::vector<std::string> boneNames;
  std::vector<Matrix4> boneMatrices;
};

// One node; nodes are listed in depth-first pre-order, root first, each naming its parent's position.
struct MeshNodeData {
  std::string name;
  Matrix4 matrix = IdentityMatrix();
  std::uint32_t attribute = 0;
  int parent = -1;  // -1 for the root only
  // A vertex block is written when there are positions (never for the root).
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<std::uint16_t> indices;
  std::vector<std::string> materials;  // file names without ".mat"
  std::vector<MeshSubsetData> subsets;
  std::vector<std::vector<float>> texCoordLayers;  // u, v per vertex, one layer each
  std::vector<std::vector<float>> normalLayers;    // x, y, z per vertex: vector-1 streams
  bool skinned = false;
  MeshSkinData skin;
};

Bytes WriteMesh(const std::vector<MeshNodeData>& nodes);

struct MaterialData {
  std::uint32_t version = 18;  // 18 and above: the current layout; 11 to 17: the older ones
  std::array<std::string, 5> names;
  std::array<float, 16> colors{};
  std::array<std::uint32_t, 3> values{};
  std::uint32_t lastValue = 0;
};

Bytes WriteMaterial(const MaterialData& material);

struct TakeCurveData {
  std::vector<std::uint32_t> keys;
  std::vector<std::array<float, 4>> values;  // x, y, z (w for rotations)
};

struct TakeClipCurves {
  TakeCurveData translation, rotation, scale;
};

struct TakeNodeData {
  std::string name;
  int parent = -1;
  bool animated = false;
  std::vector<TakeClipCurves> clips;  // one per clip when animated
};

struct TakeClipData {
  std::string name;
  std::uint32_t value = 0;
  std::uint32_t length = 0;
};

Bytes WriteTake(const std::vector<TakeClipData>& clips, const std::vector<TakeNodeData>& nodes);

// The demo model: a tube of `rings` x `segments` vertices standing on the y axis, skinned to a chain of
// `bones` bones ("bone0" ...), with one uv layer and one material, and its take with the clips "bend"
// and "twist".
struct DemoModel {
  Bytes mesh;
  Bytes material;
  Bytes take;
  Rgba texture;
};
DemoModel MakeDemoModel(const std::string& materialName, const std::string& textureName,
                        std::uint32_t rings = 50, std::uint32_t segments = 100, std::uint32_t bones = 12);

}  // namespace vemra::assets
