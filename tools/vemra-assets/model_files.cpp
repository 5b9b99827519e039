#include "model_files.h"

#include "byte_writer.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace vemra::assets {

namespace {

template <class Node>
std::vector<std::vector<std::size_t>> ChildrenOf(const std::vector<Node>& nodes) {
  std::vector<std::vector<std::size_t>> children(nodes.size());
  for (std::size_t i = 1; i < nodes.size(); ++i) children[std::size_t(nodes[i].parent)].push_back(i);
  return children;
}

void WriteVertexBlock(Out& out, const MeshNodeData& node) {
  const std::uint32_t vertices = std::uint32_t(node.positions.size() / 3);
  const float vectors[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  out.U8(0).Floats(vectors, 9).U32(0);
  out.U32(std::uint32_t(node.indices.size()));
  for (std::uint16_t index : node.indices) out.U16(index);
  out.U32(vertices).Floats(node.positions.data(), node.positions.size());
  out.U32(0);  // nothing skipped
  out.U32(std::uint32_t(node.materials.size()));
  for (const std::string& name : node.materials) out.String(name);
  out.U32(std::uint32_t(node.subsets.size()));
  for (const MeshSubsetData& s : node.subsets)
    out.U32(s.startIndex).U32(0).U32(0).U32(s.triangleCount).U32(4).U32(s.material).U32(0).U32(0).U32(0);
  const std::size_t layers = std::max(node.texCoordLayers.size(), node.normalLayers.size());
  out.U32(std::uint32_t(layers));
  for (std::size_t layer = 0; layer < layers; ++layer) {
    const bool normals = layer < node.normalLayers.size(), uvs = layer < node.texCoordLayers.size();
    out.U32(normals);
    if (normals) out.Floats(node.normalLayers[layer].data(), node.normalLayers[layer].size());
    out.U32(uvs);
    if (uvs) out.Floats(node.texCoordLayers[layer].data(), node.texCoordLayers[layer].size());
    out.U32(0);
  }
  out.U32(node.skinned);
  if (node.skinned) {
    const MeshSkinData& skin = node.skin;
    out.U32(std::uint32_t(skin.weights.size()));
    for (std::size_t v = 0; v < skin.weights.size(); ++v) {
      out.Floats(skin.weights[v].data(), 3);
      for (std::uint8_t bone : skin.bones[v]) out.U8(bone);
    }
    out.U32(std::uint32_t(skin.boneNames.size()));
    for (std::size_t b = 0; b < skin.boneNames.size(); ++b)
      out.String(skin.boneNames[b]).Floats(skin.boneMatrices[b].data(), 16);
  }
  out.U32(0);  // trailing value
}

void WriteMeshNode(Out& out, const std::vector<MeshNodeData>& nodes,
                   const std::vector<std::vector<std::size_t>>& children, std::size_t index) {
  const MeshNodeData& node = nodes[index];
  if (index != 0) {
    const bool block = !node.positions.empty();
    out.U32(block ? 2 : 0).Zeros(11).String("");
    if (block) WriteVertexBlock(out, node);
  }
  out.String(node.name).Floats(node.matrix.data(), 16).U32(node.attribute).U32(0);
  out.U32(std::uint32_t(children[index].size()));
  for (std::size_t child : children[index]) WriteMeshNode(out, nodes, children, child);
}

void WriteCurve(Out& out, const TakeCurveData& curve, int width) {
  out.U32(std::uint32_t(curve.keys.size()));
  for (std::uint32_t key : curve.keys) out.U32(key);
  out.U32(std::uint32_t(curve.values.size()));
  for (const auto& value : curve.values) out.Floats(value.data(), std::size_t(width));
}

void WriteTakeNode(Out& out, const std::vector<TakeNodeData>& nodes,
                   const std::vector<std::vector<std::size_t>>& children, std::size_t index) {
  const TakeNodeData& node = nodes[index];
  out.String(node.name).U8(node.animated);
  if (index != 0 && node.animated) {
    for (const TakeClipCurves& clip : node.clips) {
      WriteCurve(out, clip.translation, 3);
      WriteCurve(out, clip.rotation, 4);
      WriteCurve(out, clip.scale, 3);
    }
  }
  out.U32(std::uint32_t(children[index].size()));
  for (std::size_t child : children[index]) WriteTakeNode(out, nodes, children, child);
}

}  // namespace

Matrix4 IdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix4 TranslationMatrix(float x, float y, float z) {
  Matrix4 m = IdentityMatrix();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

Bytes WriteMesh(const std::vector<MeshNodeData>& nodes) {
  Bytes bytes;
  Out out(bytes);
  out.U32(17).Zeros(4).U8(0).String("").Zeros(16).U8(0).Zeros(16).U8(0).String("");
  if (!nodes.empty()) WriteMeshNode(out, nodes, ChildrenOf(nodes), 0);
  return bytes;
}

Bytes WriteMaterial(const MaterialData& m) {
  Bytes bytes;
  Out out(bytes);
  out.U32(m.version);
  if (m.version >= 18) {
    for (const std::string& name : m.names) out.String(name);
    out.Floats(m.colors.data(), 16);
    for (std::uint32_t value : m.values) out.U32(value);
    out.U32(m.lastValue);
    return bytes;
  }
  out.Zeros(8);
  if (m.version >= 12) {
    for (int i = 0; i < 4; ++i) out.String(m.names[std::size_t(i)]);
    if (m.version >= 15) out.String(m.names[4]);
  } else {
    out.String(m.names[1]);
  }
  if (m.version >= 14) {
    out.Floats(m.colors.data(), 16);
  } else if (m.version == 13) {
    for (int c = 0; c < 4; ++c) {
      auto byte = [&](int channel) {
        return std::uint8_t(std::lround(m.colors[std::size_t(c * 4 + channel)] * 255));
      };
      out.U8(byte(2)).U8(byte(1)).U8(byte(0)).U8(byte(3));
    }
  }
  if (m.version >= 16)
    for (std::uint32_t value : m.values) out.U32(value);
  if (m.version == 17) out.U32(m.lastValue);
  return bytes;
}

Bytes WriteTake(const std::vector<TakeClipData>& clips, const std::vector<TakeNodeData>& nodes) {
  Bytes bytes;
  Out out(bytes);
  out.U32(std::uint32_t(clips.size()));
  for (const TakeClipData& clip : clips) out.String(clip.name).U32(clip.value);
  for (const TakeClipData& clip : clips) out.U32(clip.length);
  if (!nodes.empty()) WriteTakeNode(out, nodes, ChildrenOf(nodes), 0);
  return bytes;
}

DemoModel MakeDemoModel(const std::string& materialName, const std::string& textureName, std::uint32_t rings,
                        std::uint32_t segments, std::uint32_t bones) {
  const float height = 4.0f, radius = 0.5f, boneLength = height / float(bones);
  const float pi = std::numbers::pi_v<float>;

  MeshNodeData tube;
  tube.name = "tube";
  tube.parent = 0;
  tube.materials = {materialName};
  tube.skinned = true;
  tube.texCoordLayers.emplace_back();
  for (std::uint32_t r = 0; r < rings; ++r) {
    const float y = height * float(r) / float(rings - 1);
    const float along = y / boneLength;
    const std::uint32_t bone = std::min(bones - 1, std::uint32_t(along));
    const float share = std::min(1.0f, along - float(bone));
    const std::uint32_t next = std::min(bones - 1, bone + 1);
    for (std::uint32_t s = 0; s < segments; ++s) {
      const float angle = 2 * pi * float(s) / float(segments);
      tube.positions.insert(tube.positions.end(), {radius * std::cos(angle), y, radius * std::sin(angle)});
      tube.texCoordLayers[0].insert(tube.texCoordLayers[0].end(),
                                    {float(s) / float(segments), 1 - float(r) / float(rings - 1)});
      tube.skin.weights.push_back({1 - share, share, 0});
      tube.skin.bones.push_back({std::uint8_t(bone), std::uint8_t(next), 0, 0});
    }
  }
  for (std::uint32_t r = 0; r + 1 < rings; ++r)
    for (std::uint32_t s = 0; s < segments; ++s) {
      const std::uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
      const std::uint32_t c = a + segments, d = b + segments;
      for (std::uint32_t index : {a, c, b, b, c, d}) tube.indices.push_back(std::uint16_t(index));
    }
  tube.subsets.push_back({0, std::uint32_t(tube.indices.size() / 3), 0});
  for (std::uint32_t b = 0; b < bones; ++b) {
    tube.skin.boneNames.push_back("bone" + std::to_string(b));
    tube.skin.boneMatrices.push_back(TranslationMatrix(0, -boneLength * float(b), 0));  // bind pose inverse
  }
  MeshNodeData root;
  root.name = "root";
  DemoModel model;
  model.mesh = WriteMesh({root, tube});

  MaterialData material;
  material.names[1] = textureName;
  for (int i = 0; i < 16; ++i) material.colors[std::size_t(i)] = 1;
  model.material = WriteMaterial(material);

  // Bone chain: bone0 at the root, each next one boneLength up its parent. "bend" sways the chain about
  // z, "twist" turns it about y, each keyed every 10 frames (16 units a frame) over 60 frames.
  const std::uint32_t kFrame = 16, kLength = 60 * kFrame;
  std::vector<TakeNodeData> nodes{{"root", -1, false, {}}};
  for (std::uint32_t b = 0; b < bones; ++b) {
    TakeNodeData node{"bone" + std::to_string(b), int(b), true, {}};
    for (int clip = 0; clip < 2; ++clip) {
      TakeClipCurves curves;
      curves.translation = {{0}, {{0, b == 0 ? 0 : boneLength, 0, 0}}};
      curves.scale = {{0}, {{1, 1, 1, 0}}};
      for (std::uint32_t key = 0; key <= kLength; key += 10 * kFrame) {
        const float phase = 2 * pi * float(key) / float(kLength);
        const float half = (clip == 0 ? 0.12f : 0.25f) * std::sin(phase) / 2;
        curves.rotation.keys.push_back(key);
        if (clip == 0)
          curves.rotation.values.push_back({0, 0, std::sin(half), std::cos(half)});
        else
          curves.rotation.values.push_back({0, std::sin(half), 0, std::cos(half)});
      }
      node.clips.push_back(curves);
    }
    nodes.push_back(node);
  }
  model.take = WriteTake({{"bend", 0, kLength}, {"twist", 1, kLength}}, nodes);

  model.texture = Rgba(64, 64);
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      const bool stripe = (y / 8) % 2 == 0;
      const std::uint32_t shade = 120 + x * 2;
      model.texture.Set(
          x, y,
          stripe ? (shade << 24 | 90 << 16 | 60 << 8 | 255) : (60u << 24 | 100 << 16 | shade << 8 | 255));
    }
  return model;
}

}  // namespace vemra::assets
