#include "render/mesh/mesh_player.h"

#include "host/files/path_hash.h"
#include "render/device/d3d11_graphics.h"
#include "render/mesh/object_pool.h"
#include "render/mesh/take_player.h"
#include "render/primitives/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace Brel {

namespace Gfx = D3D11Graphics;

namespace {

constexpr Color4 kWhite = {1, 1, 1, 1};

// Staging for one skinned draw, shared by all of them: nothing is allocated while drawing.
MATRIX g_palette[128];

MATRIX Transposed(const MATRIX& m) {
  MATRIX t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r][c] = m.m[c][r];
  return t;
}

template <class T>
T* NewArray(std::uint32_t count) {
  if (count == 0) return nullptr;
  void* storage = Allocator::Alloc(Allocator::kSystem, sizeof(T) * count, 32);
  if (!storage) throw std::bad_alloc();
  return static_cast<T*>(storage);
}

void FreeArray(void* array) {
  if (array) Allocator::Free(array, Allocator::kSystem);
}

bool NameBefore(const MeshVertexNode* a, const MeshVertexNode* b) { return a->node->name < b->node->name; }

bool GroupedName(const MeshVertexNode* node) { return node->node->name.starts_with("000"); }

}  // namespace

// ---- nodes ----

void MeshPlayerNode::UpdateTransform() { world = MatrixMultiply(node->local, parent->world); }

bool MeshVertexNode::Drawable() const {
  const MeshVertex* block = node->vertex;
  return block && !block->materialNames.empty() && block->indexBuffer && !block->streams.empty() &&
         block->streams[0] && block->texCoordCount > 0;
}

void MeshVertexNode::Bind() {
  Gfx::SetVertexShader(vertexShader);
  Gfx::SetPixelShader(pixelShader);
}

void MeshVertexNode::BindStreams() const {
  const MeshVertex& block = *node->vertex;
  block.BindIndexBuffer();
  block.BindPositions(0, 0);
  block.BindTexCoordStream(1, 0);
}

void MeshVertexNode::DrawSubsets() const {
  const MeshVertex& block = *node->vertex;
  auto& context = Gfx::GetContext();
  context.SetPrimitiveTopology(vemra::gpu::PrimitiveTopology::TriangleList);
  for (std::uint32_t i = 0; i < block.subsetCount && i < block.subsets.size(); ++i) {
    const MeshSubset* subset = block.subsets[i];
    const IMaterial* material = i < materials.size() ? materials[i] : nullptr;
    Gfx::SetTexture(material ? material->GetTexture0() : nullptr, 0);
    context.DrawIndexed(subset->triangleCount * 3, subset->startIndex, 0);
  }
}

void MeshVertexNode::Draw() {
  Gfx::SetInputLayout(inputLayout);
  if (!Drawable()) return;
  BindStreams();
  float constants[20];
  const MATRIX wvp = MatrixMultiply(world, CurrentViewProjection());
  std::memcpy(constants, wvp.m, sizeof wvp.m);
  std::memcpy(constants + 16, kWhite.data(), sizeof kWhite);
  Gfx::SetVSConstants(0, constants, sizeof constants);
  DrawSubsets();
}

SkinMeshNode::~SkinMeshNode() { FreeBones(); }

void SkinMeshNode::FreeBones() {
  FreeArray(bones);
  FreeArray(pose);
  bones = nullptr;
  pose = nullptr;
  boneCount = 0;
}

void SkinMeshNode::BindBones(const TakePlayer* player) {
  FreeBones();
  const Skin* skin = node->vertex->skin;
  skinBones = skin->bones;
  bones = NewArray<MATRIX>(skin->boneCount);
  pose = NewArray<const MATRIX*>(skin->boneCount);
  boneCount = skin->boneCount;
  for (std::uint32_t i = 0; i < boneCount; ++i) {
    bones[i] = skinBones[i];
    const TakePlayerNode* found =
        player && i < skin->boneNames.size() ? player->FindNode(skin->boneNames[i].c_str()) : nullptr;
    pose[i] = found ? &found->world : &skinBones[i];
  }
}

void SkinMeshNode::UpdateTransform() {
  MeshPlayerNode::UpdateTransform();
  for (std::uint32_t i = 0; i < boneCount; ++i) bones[i] = MatrixMultiply(skinBones[i], *pose[i]);
}

void SkinMeshNode::Draw() {
  Gfx::SetInputLayout(inputLayout);
  if (!Drawable() || !node->vertex->skin || !node->vertex->skin->buffer) return;
  BindStreams();
  node->vertex->BindSkinStream(2);
  Gfx::SetVSConstants(0, kWhite.data(), sizeof kWhite);
  const MATRIX& viewProjection = CurrentViewProjection();
  const std::uint32_t used = std::min(boneCount, kPaletteBones);
  for (std::uint32_t i = 0; i < used; ++i)
    g_palette[i] = Transposed(MatrixMultiply(bones[i], viewProjection));
  // Past the skin's bones every entry repeats bone 0 (or the bare view-projection without bones).
  const MATRIX filler = used ? g_palette[0] : Transposed(viewProjection);
  for (std::uint32_t i = used; i < kPaletteBones; ++i) g_palette[i] = filler;
  Gfx::SetVSConstants(1, g_palette, kPaletteBones * sizeof(MATRIX));
  DrawSubsets();
}

// ---- the player ----

MeshPlayer::~MeshPlayer() { FreeNodes(); }

void MeshPlayer::FreeNodes() {
  for (MeshPlayerNode* node : nodes_) DeleteInSystemArena(node);
  nodes_.clear();
  nodeCount_ = 0;
  drawables_.clear();
  drawableCount_ = 0;
  root_ = nullptr;
  takePlayer_ = nullptr;
}

void MeshPlayer::Clear() {
  FreeNodes();
  mesh_ = nullptr;
  reference_.reset();
}

bool MeshPlayer::Build(Mesh* mesh, std::shared_ptr<Mesh> reference, const TakePlayer* takePlayer) {
  reference_ = std::move(reference);
  mesh_ = mesh;
  FreeNodes();
  if (!mesh_) return true;
  const Gfx::Module& m = Gfx::State();
  const std::uint32_t variant = m.pixelShaderVariant <= 1 ? m.pixelShaderVariant : 0;
  D3D11PixelShader* pixelShader = m.shaders.Pixel(BuiltinPixelKind::Textured, variant);
  takePlayer_ = takePlayer;
  takeGeneration_ = takePlayer ? takePlayer->NodeGeneration() : 0;

  nodeCount_ = mesh_->nodeCount;
  nodes_.reserve(nodeCount_);
  root_ = NewInSystemArena<MeshPlayerNode>();
  nodes_.push_back(root_);
  if (nodeCount_) root_->node = mesh_->nodes[0];
  for (std::uint32_t d = 1; d < nodeCount_; ++d) {
    MeshNode* meshNode = mesh_->nodes[d];
    MeshVertex* block = meshNode->vertex;
    MeshPlayerNode* player;
    if (!block) {
      player = NewInSystemArena<MeshPlayerNode>();
    } else {
      MeshVertexNode* vertexNode;
      if (takePlayer && block->skin) {
        auto* skinNode = NewInSystemArena<SkinMeshNode>();
        skinNode->node = meshNode;
        skinNode->BindBones(takePlayer);
        skinNode->inputLayout = m.shaders.Layout(BuiltinInputLayout::SkinnedStreams);
        skinNode->SetVertexShader(m.shaders.Vertex(BuiltinVertexShader::SkinnedTextured1));
        vertexNode = skinNode;
      } else {
        vertexNode = NewInSystemArena<MeshVertexNode>();
        vertexNode->inputLayout = m.shaders.Layout(BuiltinInputLayout::PositionUvStreams);
        vertexNode->SetVertexShader(m.shaders.Vertex(BuiltinVertexShader::Textured));
      }
      vertexNode->SetPixelShader(pixelShader);
      vertexNode->materials.assign(block->subsets.size(), nullptr);
      for (std::size_t i = 0; i < block->subsets.size(); ++i) {
        const std::uint32_t material = block->subsets[i]->MaterialIndex();
        if (material < meshNode->materials.size()) vertexNode->materials[i] = &meshNode->materials[material];
      }
      drawables_.push_back(vertexNode);
      player = vertexNode;
    }
    nodes_.push_back(player);
  }
  nodeCount_ = std::uint32_t(nodes_.size());
  for (std::uint32_t d = 1; d < nodeCount_; ++d) {
    MeshPlayerNode* player = nodes_[d];
    player->node = mesh_->nodes[d];
    player->index = d;
    const MeshNode* parent = player->node->parent;
    player->parent = parent && parent->index < d ? nodes_[parent->index] : root_;
  }
  drawableCount_ = std::uint32_t(drawables_.size());
  return true;
}

void MeshPlayer::UpdateTransforms() {
  if (!root_) return;
  if (takePlayer_ && takePlayer_->NodeGeneration() != takeGeneration_) {
    // The take player rebuilt its nodes: the pose pointers name freed nodes.
    takeGeneration_ = takePlayer_->NodeGeneration();
    for (MeshVertexNode* node : drawables_)
      if (auto* skinned = dynamic_cast<SkinMeshNode*>(node)) skinned->BindBones(takePlayer_);
  }
  root_->world = world_;
  for (std::uint32_t i = 1; i < nodeCount_; ++i) nodes_[i]->UpdateTransform();
}

void MeshPlayer::Draw(const MATRIX& /*parent*/, const Color4& /*color*/) {
  if (!Gfx::IsCreated()) return;
  for (MeshVertexNode* node : drawables_) {
    node->Bind();
    node->Draw();
  }
}

MeshPlayerNode* MeshPlayer::FindNode(const char* name) const {
  if (!name) return nullptr;
  const std::string_view wanted(name);
  for (std::uint32_t i = 1; i < nodeCount_; ++i)
    if (nodes_[i]->node->name == wanted) return nodes_[i];
  return nullptr;
}

void MeshPlayer::SortByName() { std::sort(drawables_.begin(), drawables_.end(), NameBefore); }

void MeshPlayer::ComputeDepths(const MATRIX& matrix) {
  depths_.clear();
  depths_.reserve(drawables_.size());
  for (MeshVertexNode* node : drawables_) {
    const VECTOR3 p = Vec3TransformCoord(node->node->vertex->vectors[2], MatrixMultiply(node->world, matrix));
    // A point at w = 0 has no depth; it sorts to the front rather than breaking the ordering.
    const float depth = std::isnan(p.z) ? -std::numeric_limits<float>::infinity() : p.z;
    depths_.emplace_back(depth, node);
  }
}

void MeshPlayer::SortByDepth(const MATRIX& matrix) {
  if (nodeCount_ < 2) return;
  ComputeDepths(matrix);
  std::sort(depths_.begin(), depths_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < depths_.size(); ++i) drawables_[i] = depths_[i].second;
}

void MeshPlayer::SortByDepthGrouped(const MATRIX& matrix) {
  if (nodeCount_ < 2) return;
  ComputeDepths(matrix);
  std::sort(depths_.begin(), depths_.end(), [](const auto& a, const auto& b) {
    const bool groupedA = GroupedName(a.second), groupedB = GroupedName(b.second);
    if (groupedA != groupedB) return groupedA;
    if (groupedA) return a.first > b.first;
    return NameBefore(a.second, b.second);
  });
  for (std::size_t i = 0; i < depths_.size(); ++i) drawables_[i] = depths_[i].second;
}

void MeshPlayer::SetSubsetValueByTexture(const char* name, const IMaterial* material) {
  const std::uint32_t key = HashFileName(name);
  for (std::uint32_t i = 1; i < nodeCount_; ++i) {
    auto* vertexNode = nodes_[i]->node->vertex ? static_cast<MeshVertexNode*>(nodes_[i]) : nullptr;
    if (!vertexNode) continue;
    for (const std::string& file : vertexNode->node->vertex->materialNames) {
      const std::uint32_t hash = file.empty() ? 0 : HashFileName(file.c_str());
      if (hash == key) std::fill(vertexNode->materials.begin(), vertexNode->materials.end(), material);
    }
  }
}

}  // namespace Brel
