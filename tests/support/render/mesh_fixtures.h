#pragma once

// Mesh file images written field by field, as the file format lays them out.

#include "support/render/file_bytes_builder.h"

#include <optional>

namespace meshes_test {

struct SubsetRecord {
  std::uint32_t start = 0, second = 0, third = 0, triangles = 1;
  std::vector<std::uint32_t> values{};          // k values
  std::optional<std::uint32_t> claimedCount{};  // a k written in place of the values' count
};

struct LayerRecord {
  bool vector1 = false, texCoords = false, vector2 = false;
};

struct SkinRecord {
  std::uint32_t records = 0;  // W; each record has weights (0.5, 0.5, 0) and bones (0, 1, 0, 0)
  std::uint8_t highestBone = 1;
  std::vector<std::string> bones = {"bone0", "bone1"};
  std::vector<std::uint8_t> firstBones{};  // when given: record r's indices are (firstBones[r], 0, 0, 0)
};

struct VertexBlockRecord {
  std::vector<std::uint16_t> indices = {0, 1, 2};
  std::uint32_t vertices = 3;
  std::vector<float> positions;  // x, y, z per vertex; empty: (v, 2v, 0.5)
  std::uint32_t skipped = 0;
  std::vector<std::string> materials = {"m"};
  std::vector<SubsetRecord> subsets = {SubsetRecord{}};
  std::vector<LayerRecord> layers = {LayerRecord{false, true, false}};
  std::optional<SkinRecord> skin;
  std::uint32_t trailing = 0x7A7A;
};

inline FileImage MeshHeader(std::uint32_t version = 17) {
  FileImage image;
  image.U32(version).Zeros(4).U8(1).String("header").Zeros(16).U8(2).Zeros(16).U8(3).String("tail");
  return image;
}

inline FileImage NodeTail(const std::string& name, const Brel::MATRIX& matrix, std::uint32_t attribute) {
  FileImage image;
  image.String(name).Matrix(matrix).U32(attribute).U32(0xDEAD);
  return image;
}

inline FileImage VertexBlock(const VertexBlockRecord& block) {
  FileImage image;
  image.U8(0x42).Floats({1, 2, 3, 4, 5, 6, 7, 8, 9}).U32(0x51);
  image.U32(std::uint32_t(block.indices.size()));
  for (std::uint16_t index : block.indices) image.U16(index);
  image.U32(block.vertices);
  for (std::uint32_t v = 0; v < block.vertices; ++v) {
    if (block.positions.empty())
      image.Floats({float(v), float(v) * 2, 0.5f});
    else
      image.Floats({block.positions[v * 3], block.positions[v * 3 + 1], block.positions[v * 3 + 2]});
  }
  image.U32(block.skipped).Zeros(std::size_t(block.skipped) * 12);
  image.U32(std::uint32_t(block.materials.size()));
  for (const std::string& name : block.materials) image.String(name);
  image.U32(std::uint32_t(block.subsets.size()));
  for (const SubsetRecord& s : block.subsets) {
    image.U32(s.start).U32(s.second).U32(s.third).U32(s.triangles);
    image.U32(s.claimedCount.value_or(std::uint32_t(s.values.size())));
    for (std::uint32_t v : s.values) image.U32(v);
  }
  image.U32(std::uint32_t(block.layers.size()));
  for (const LayerRecord& layer : block.layers) {
    image.U32(layer.vector1);
    if (layer.vector1) image.Zeros(std::size_t(block.vertices) * 12);
    image.U32(layer.texCoords);
    for (std::uint32_t v = 0; layer.texCoords && v < block.vertices; ++v) image.Floats({float(v) / 4, 1});
    image.U32(layer.vector2);
    if (layer.vector2) image.Zeros(std::size_t(block.vertices) * 12);
  }
  image.U32(block.skin ? 1 : 0);
  if (block.skin) {
    image.U32(block.skin->records);
    for (std::uint32_t r = 0; r < block.skin->records; ++r) {
      image.Floats({0.5f, 0.5f, 0});
      if (r < block.skin->firstBones.size())
        image.U8(block.skin->firstBones[r]).U8(0).U8(0).U8(0);
      else
        image.U8(0).U8(r == 0 ? block.skin->highestBone : 1).U8(0).U8(0);
    }
    image.U32(std::uint32_t(block.skin->bones.size()));
    for (std::size_t b = 0; b < block.skin->bones.size(); ++b)
      image.String(block.skin->bones[b]).Matrix(Brel::MatrixTranslation(float(b), 0, 0));
  }
  image.U32(block.trailing);
  return image;
}

// A root "root" with one child: a node of `kind` named "child", with `block` when kind is 2.
inline FileImage MeshWithOneChild(const VertexBlockRecord& block, std::uint32_t kind = 2) {
  FileImage image = MeshHeader();
  image.Append(NodeTail("root", Brel::MatrixIdentity(), 5)).U32(1);
  image.U32(kind).Zeros(11).String("info");
  if (kind == 2) image.Append(VertexBlock(block));
  image.Append(NodeTail("child", Brel::MatrixTranslation(1, 2, 3), 9)).U32(0);
  return image;
}

}  // namespace meshes_test
