#pragma once

// Torvan::AnimationController3D: plays the motions of an AnimationSet3D. The chosen motion's mesh goes
// to a mesh player and its take to a take player; each update advances the take by speed x 16 / 100
// units (16 units being one frame at speed 100), applies it and updates the mesh's node worlds; the
// render slot draws the mesh in opaque white. Game thread only.
//
// Both players are always rebuilt together, so the mesh player's skinned nodes never point into take
// nodes of an earlier motion. The controller looks its motion up in the set whenever it needs it, so
// a set cleared or reloaded under it is never read through a stale entry.
//
// Subsets may take their texture from a 2D controller (SetMaterialByName): the mesh player keeps only
// its address, so this controller holds each such 2D controller until its name is given another or
// none, or the mesh player is rebuilt.

#include "framework/animation/controllers/animation_controller_base.h"
#include "framework/animation/sets/animation_set_3d.h"
#include "host/script_api/sq_matrix.h"
#include "render/mesh/mesh_player.h"
#include "render/mesh/take_player.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Torvan {

class AnimationController2D;

class AnimationController3D : public AnimationControllerBase {
 public:
  AnimationController3D() = default;
  AnimationController3D(Actor2D* owningActor, std::shared_ptr<AnimationSet3D> animationSet);
  // The set goes first, then the take player, then the mesh player.
  ~AnimationController3D() override;

  void SetWorldTransform(const Brel::MATRIX* matrix) override;
  void SetShader(std::uint8_t /*mode*/) override {}
  std::uint8_t GetShader() override { return 0; }
  void SetColor(float a, float r, float g, float b) override { color_ = {r, g, b, a}; }
  // False, changing nothing, without a set or for a motion the set lacks.
  bool SetMotion(std::uint32_t motion, std::int32_t take) override;
  bool SetTake(std::int32_t index) override;
  bool SetKeyFrame(std::int32_t /*index*/) override { return true; }
  void SetFrame(std::int32_t frame) override { frameCounter_ = float(frame) * 100.0f; }
  std::int32_t GetFrame() override;
  void SetSpeed(std::int32_t speed) override { speed_ = speed; }
  std::int32_t GetSpeed() override { return speed_; }
  void UpdateCollisionShapes() override {}
  void SetCollisionTransform(const Brel::VECTOR3* /*position*/, const Brel::MATRIX* /*matrix*/) override {}
  void SetCollisionScaling(float /*x*/, float /*y*/, float /*z*/) override {}
  void SetCollisionRotation(float /*x*/, float /*y*/, float /*z*/) override {}
  std::int32_t GetTakeVariable(std::int32_t /*index*/) override { return 0; }
  std::uint32_t GetFrameFlag(std::int32_t /*index*/) override { return 0; }
  std::int32_t GetFrameVariable(std::int32_t /*index*/) override { return 0; }
  std::int32_t GetFramePointX(std::int32_t /*index*/) override { return 0; }
  std::int32_t GetFramePointY(std::int32_t /*index*/) override { return 0; }
  void GetFramePoint(std::int32_t index, float* x, float* y) override;
  void Update() override;
  void Render() override;

  virtual void SetRed(float value) { color_[0] = value; }
  virtual void SetGreen(float value) { color_[1] = value; }
  virtual void SetBlue(float value) { color_[2] = value; }
  virtual void SetAlpha(float value) { color_[3] = value; }
  virtual float GetRed() const { return color_[0]; }
  virtual float GetGreen() const { return color_[1]; }
  virtual float GetBlue() const { return color_[2]; }
  virtual float GetAlpha() const { return color_[3]; }
  virtual void Unused() {}
  virtual void RenderAt(float x, float y);
  virtual void RenderWithParent(const Brel::MATRIX& parent);

  // Takes a shared reference to the set (null drops it); the current motion is not rebuilt.
  void SetAnimationSet(std::shared_ptr<AnimationSet3D> animationSet) { set_ = std::move(animationSet); }
  const std::shared_ptr<AnimationSet3D>& GetAnimationSet() const { return set_; }

  // Script forms.
  void ScriptConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order);
  void ScriptSetWorldTransform(const SqMatrix& matrix);
  bool ScriptSetMotion(std::int32_t motion, std::int32_t take);
  void SortVertexNodeByName();
  void SortVertexNodeByMatrix(const SqMatrix& matrix);
  void SortVertexNodeByMatrixAndName(const SqMatrix& matrix);

  // Subsets whose material file has this name take their texture from `material` (null: none).
  void SetMaterialByName(const std::string& name, std::shared_ptr<AnimationController2D> material);

  Brel::MeshPlayer& MeshPlayer() { return meshPlayer_; }
  Brel::TakePlayer& TakePlayer() { return takePlayer_; }

 private:
  Brel::MeshPlayer meshPlayer_;
  Brel::TakePlayer takePlayer_;
  std::shared_ptr<AnimationSet3D> set_;
  bool hasMotion_ = false;
  std::int32_t speed_ = 100;
  float frameCounter_ = 0;
  std::array<float, 4> color_ = {1, 1, 1, 1};
  // The 2D controllers the mesh player's subsets point to, by the name they were given for.
  std::vector<std::pair<std::string, std::shared_ptr<AnimationController2D>>> materials_;
};

// Binds the script class "AnimationController3D" into `torvan`.
void RegisterAnimationController3DClass(Sqrat::Table torvan);

}  // namespace Torvan
