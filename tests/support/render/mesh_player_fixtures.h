#pragma once

// Meshes of several nodes and the takes that pose them, for the mesh player and controller tests.

#include "support/render/mesh_fixtures.h"
#include "render/mesh/material.h"
#include "render/primitives/camera.h"
#include "support/render/take_fixtures.h"

#include <string>
#include <vector>

namespace meshes_test {

struct ChildSpec {
  std::string name;
  VertexBlockRecord block{};
  Brel::MATRIX local = Brel::MatrixIdentity();
  bool geometry = true;
  std::vector<ChildSpec> children{};
};

// A camera whose three matrices are one fixed matrix.
class FixedCamera : public Brel::ICamera {
 public:
  explicit FixedCamera(const Brel::MATRIX& vp = Brel::MatrixIdentity()) : vp_(vp) {}
  const Brel::MATRIX& GetViewMatrix() const override { return vp_; }
  const Brel::MATRIX& GetProjectionMatrix() const override { return vp_; }
  const Brel::MATRIX& GetViewProjectionMatrix() const override { return vp_; }

 private:
  Brel::MATRIX vp_;
};

// A material whose texture 0 is the given texture.
class TextureMaterial : public Brel::IMaterial {
 public:
  explicit TextureMaterial(std::shared_ptr<Brel::D3D11Texture> texture) : texture_(std::move(texture)) {}
  Brel::D3D11Texture* GetTexture0() const override { return texture_.get(); }
  Brel::D3D11Texture* GetTexture1() const override { return nullptr; }
  Brel::D3D11Texture* GetTexture2() const override { return nullptr; }
  Brel::D3D11Texture* GetTexture3() const override { return nullptr; }

 private:
  std::shared_ptr<Brel::D3D11Texture> texture_;
};

inline void WriteChild(FileImage& image, const ChildSpec& child) {
  image.U32(child.geometry ? 2 : 0).Zeros(11).String("info");
  if (child.geometry) image.Append(VertexBlock(child.block));
  image.Append(NodeTail(child.name, child.local, 0)).U32(std::uint32_t(child.children.size()));
  for (const ChildSpec& grandchild : child.children) WriteChild(image, grandchild);
}

// A root "root" with the given children, in order.
inline FileImage MeshWithChildren(const std::vector<ChildSpec>& children) {
  FileImage image = MeshHeader();
  image.Append(NodeTail("root", Brel::MatrixIdentity(), 0)).U32(std::uint32_t(children.size()));
  for (const ChildSpec& child : children) WriteChild(image, child);
  return image;
}

// Bone names "bone0".."bone<n-1>"; bone b's skin matrix is a translation by (b, 0, 0).
inline SkinRecord SkinOfBones(std::uint32_t records, std::uint32_t bones) {
  SkinRecord skin{.records = records, .highestBone = 1, .bones = {}};
  for (std::uint32_t b = 0; b < bones; ++b) skin.bones.push_back("bone" + std::to_string(b));
  return skin;
}

// A take whose root has a chain of plain nodes with the given names, one clip of `length` units.
inline FileImage ChainTake(const std::vector<std::string>& names, std::uint32_t length = 100) {
  TakeNodeSpec root{.name = "take root"};
  TakeNodeSpec* at = &root;
  for (const std::string& name : names) {
    at->children.push_back(TakeNodeSpec{.name = name});
    at = &at->children.back();
  }
  return TakeImage({{"clip", 0, length}}, root);
}

}  // namespace meshes_test
