#pragma once

// Brel::MeshPlayer: the primitive that draws one Brel::Mesh. One player node per mesh node holds that
// node's world matrix; nodes with a vertex block are the drawables, plain or, when built with a take
// player, skinned from the take's pose. Game thread only.
//
// Worlds: the root takes the player's transform, every other node local x parent world. A skinned
// node's bone i is the skin's bone matrix i x the pose matrix of the take node of the same name (the
// skin's own matrix when the take has no such node).
//
// Drawing goes through the bound-state cache: layout 6, vertex shader 2 for plain nodes, layout 7 and
// vertex shader 9 for skinned ones, pixel shader 2 + the variant in force at Build. A node is skipped
// when its block has no material names, no index buffer or no texture-coordinate stream (the shaders
// read one). A skinned draw always uploads 40 palette matrices to vertex constant slot 1: bone i x
// view-projection, transposed, for the first 40 bones, and bone 0 again past the skin's bone count, so
// an index byte beyond the skin still reads a defined matrix.
//
// Skinned nodes point into the take player's nodes. The take player must outlive the mesh player's use
// of them; when it rebuilds its nodes, the next UpdateTransforms binds the bones anew by name.

#include "render/mesh/mesh.h"
#include "render/primitives/primitive.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Brel {

class TakePlayer;

class MeshPlayerNode {
 public:
  virtual ~MeshPlayerNode() = default;
  virtual void UpdateTransform();
  virtual void Unused() {}

  MATRIX world = MatrixIdentity();
  MeshNode* node = nullptr;
  MeshPlayerNode* parent = nullptr;
  std::uint32_t index = 0;
};

class MeshVertexNode : public MeshPlayerNode {
 public:
  // Shaders through the cache.
  virtual void Bind();
  virtual void Draw();
  virtual void SetVertexShader(D3D11VertexShader* shader) { vertexShader = shader; }
  virtual void SetPixelShader(D3D11PixelShader* shader) { pixelShader = shader; }

  // Whether the block has everything a draw binds.
  bool Drawable() const;

  D3D11InputLayout* inputLayout = nullptr;
  D3D11VertexShader* vertexShader = nullptr;
  D3D11PixelShader* pixelShader = nullptr;
  std::vector<const IMaterial*> materials;  // one per subset; null: drawn without a texture

 protected:
  // Index buffer, positions at slot 0, texture coordinates at slot 1.
  void BindStreams() const;
  void DrawSubsets() const;
};

class SkinMeshNode : public MeshVertexNode {
 public:
  static constexpr std::uint32_t kPaletteBones = 40;

  ~SkinMeshNode() override;
  void UpdateTransform() override;
  void Draw() override;
  // Allocates the bone arrays anew and points each bone at the take node of its name.
  virtual void BindBones(const TakePlayer* player);

  const MATRIX* skinBones = nullptr;
  MATRIX* bones = nullptr;        // boneCount matrices ("system" arena)
  const MATRIX** pose = nullptr;  // boneCount pointers ("system" arena)
  std::uint32_t boneCount = 0;

 private:
  void FreeBones();
};

class MeshPlayer : public Primitive {
 public:
  MeshPlayer() = default;
  ~MeshPlayer() override;
  MeshPlayer(const MeshPlayer&) = delete;
  MeshPlayer& operator=(const MeshPlayer&) = delete;

  // Both arguments are unused: nodes draw with their own worlds and opaque white.
  void Draw(const MATRIX& parent, const Color4& color) override;
  void DrawDynamic(const MATRIX& /*parent*/, const Color4& /*color*/) override {}

  // Replaces the nodes with one per node of `mesh`; skinned nodes only with a take player. Always true.
  virtual bool Build(Mesh* mesh, std::shared_ptr<Mesh> reference, const TakePlayer* takePlayer);
  virtual void Clear();
  virtual void UpdateTransforms();
  // The first node after the root whose mesh node has exactly this name; null otherwise.
  virtual MeshPlayerNode* FindNode(const char* name) const;
  virtual void SortByName();
  // Drawables back to front: larger z of the block's reference point under world x `matrix` first.
  virtual void SortByDepth(const MATRIX& matrix);
  // Drawables named "000..." back to front, then the others by name.
  virtual void SortByDepthGrouped(const MATRIX& matrix);
  // Every subset of the nodes with a material file named like `name` ("./" or ".\" dropped) takes
  // `material`.
  virtual void SetSubsetValueByTexture(const char* name, const IMaterial* material);

  const std::vector<MeshPlayerNode*>& Nodes() const { return nodes_; }
  const std::vector<MeshVertexNode*>& Drawables() const { return drawables_; }
  std::uint32_t NodeCount() const { return nodeCount_; }
  const Mesh* GetMesh() const { return mesh_; }

 private:
  void FreeNodes();
  // Depth of every drawable under `matrix`, into depths_ by drawable order.
  void ComputeDepths(const MATRIX& matrix);

  Mesh* mesh_ = nullptr;
  std::shared_ptr<Mesh> reference_;
  MeshPlayerNode* root_ = nullptr;
  std::vector<MeshPlayerNode*> nodes_;
  std::uint32_t nodeCount_ = 0;
  std::vector<MeshVertexNode*> drawables_;
  std::uint32_t drawableCount_ = 0;
  const TakePlayer* takePlayer_ = nullptr;
  std::uint32_t takeGeneration_ = 0;
  std::vector<std::pair<float, MeshVertexNode*>> depths_;
};

}  // namespace Brel
