// PARTICLE's draws over the recording backend: the emitters of a group that draw the same way have
// their vertices written in one map and one batch by the first one's draw, and every draw then finds
// the bytes it would have written alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "effects/kinds/particle/eft_particle.h"
#include "effects/runtime/core/task_scheduler.h"
#include "screen_kinds_fixture.h"

namespace {

using effects_test::as::EffectElement;
using effects_test::as::FieldBlock;
namespace eft = effects_test::eft;
using Ov::tEftParticle;

class ParticleDraws : public effects_test::ScreenKinds {
 protected:
  void SetUp() override {
    Ov::RegisterParticleKind();
    ScreenKinds::SetUp();
  }

  // An endless emitter of `prim` particles with slot textures `base` and `mask` (ids 1 and 2 resolve).
  static FieldBlock Emitter(std::uint8_t prim, std::uint32_t base, std::uint32_t mask = 0) {
    return EffectElement(Ov::kEftParticle)
        .Set<std::int16_t>(eft::kKeep, -1)
        .Set<std::int16_t>(eft::kEmitDuration, -1)
        .Set<std::uint16_t>(eft::kPoolSize, 400)
        .Set<std::uint8_t>(eft::kEmitCount, 40)
        .Set<std::uint8_t>(eft::kIntervalMin, 1)
        .Set<std::uint8_t>(eft::kIntervalMax, 1)
        .Set<std::uint8_t>(eft::kShapeAndDirection, 0x33)
        .Set<float>(eft::kShapeParams, 50.0f)
        .Set<float>(eft::kSpeedFrom, 2.0f)
        .Set<std::uint8_t>(eft::kPrimAndOrientation, prim)
        .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, base)
        .Set<std::uint32_t>(eft::Slot(1) + eft::kTextureId, mask);
  }

  Ov::cEftGroup* Play(const std::vector<FieldBlock>& elements) {
    effects_test::as::EffectDefinition definition;
    definition.elements = elements;
    const effects_test::as::Bytes file = effects_test::as::WriteEffectDefinition(definition);
    engine_->chains.push_back(std::make_unique<Ov::cEftResChain>());
    EXPECT_TRUE(engine_->chains.back()->load(file.data(), file.size()));
    return effect_->req(*engine_->chains.back(), {});
  }

  // Each emitter's draw in the given order: the vertex bytes it draws from, and whether it mapped them.
  struct Drawn {
    std::vector<std::uint8_t> bytes;
    bool mapped = false;
  };
  std::map<tEftParticle*, Drawn> DrawInOrder(const std::vector<tEftParticle*>& order) {
    std::map<tEftParticle*, Drawn> out;
    for (tEftParticle* emitter : order) {
      Draw(emitter);
      const std::vector<std::string> draws = Draws();
      EXPECT_EQ(draws.size(), 1u);
      const vemra::gpu::VertexBufferBinding& bound = Bound().vertexBuffers[0];
      const std::uint32_t perParticle = Ov::ParticleVertexCount(emitter->particleParam.primType());
      const std::size_t size = std::size_t(emitter->drawn.count()) * perParticle * bound.stride;
      const std::size_t at = bound.offset + std::size_t(resources_->baseVertex) * bound.stride;
      const std::vector<std::uint8_t>& contents = vemra::gpu::RecordedContents(*bound.buffer);
      EXPECT_LE(at + size, contents.size());
      Drawn& drawn = out[emitter];
      drawn.bytes.assign(contents.begin() + std::ptrdiff_t(std::min(at, contents.size())),
                         contents.begin() + std::ptrdiff_t(std::min(at + size, contents.size())));
      drawn.mapped = !LinesStartingWith("Map ").empty();
    }
    return out;
  }
};

TEST_F(ParticleDraws, EmittersOfAGroupShareOneMapAndDrawTheirOwnBytes) {
  Ov::sTask::Instance()->setSingleThread(false);
  // Textured quads, an untextured quad, textured lines, a masked quad, textured quads again.
  Ov::cEftGroup* group = Play({Emitter(3, 1), Emitter(3, 0), Emitter(1, 1), Emitter(3, 1, 2), Emitter(3, 1)});
  ASSERT_NE(group, nullptr);
  std::vector<tEftParticle*> emitters;
  for (Ov::tEftBase* task : group->tasks) emitters.push_back(static_cast<tEftParticle*>(task));
  ASSERT_EQ(emitters.size(), 5u);
  Frame(8);
  for (tEftParticle* emitter : emitters) ASSERT_GT(emitter->drawn.count(), 100u);

  // Drawn last to first, each draw writes its own vertices first in its map.
  const std::vector<tEftParticle*> backwards(emitters.rbegin(), emitters.rend());
  const std::map<tEftParticle*, Drawn> alone = DrawInOrder(backwards);
  // First to last, the first textured draw writes the other textured ones' (the lines among them), the
  // untextured and the masked draw write their own.
  const std::map<tEftParticle*, Drawn> run = DrawInOrder(emitters);
  const bool mapped[] = {true, true, false, true, false};
  for (std::size_t i = 0; i < emitters.size(); ++i) {
    EXPECT_EQ(run.at(emitters[i]).mapped, mapped[i]) << i;
    EXPECT_TRUE(run.at(emitters[i]).bytes == alone.at(emitters[i]).bytes) << i;
  }

  // Under another view the ones written ahead are written again, in a map of their own.
  Frame();
  Draw(emitters[0]);
  camera_->cameraWorld.m[3][0] += 5.0f;
  const std::map<tEftParticle*, Drawn> moved = DrawInOrder({emitters[2]});
  EXPECT_TRUE(moved.at(emitters[2]).mapped);
}

TEST_F(ParticleDraws, VerticesWrittenAheadAreNotDrawnAfterTheFrame) {
  Ov::cEftGroup* group = Play({Emitter(3, 1), Emitter(3, 1)});
  ASSERT_NE(group, nullptr);
  auto* first = static_cast<tEftParticle*>(group->tasks.at(0));
  auto* second = static_cast<tEftParticle*>(group->tasks.at(1));
  Frame(3);
  Draw(first);  // writes the second's as well, which is then not drawn this frame
  Ov::ResetTempPool(resources_->vertexPool);
  // A paused group's tasks keep their drawn lists into the next frame.
  const std::map<tEftParticle*, Drawn> next = DrawInOrder({second});
  EXPECT_TRUE(next.at(second).mapped);
}

}  // namespace
