#pragma once

// The geometry kinds as their tests run them: the engine's objects for one test, helpers that start one
// element and run frames, and the fixture over the recording backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/kinds/geometry/geometry_kinds.h"
#include "support/effects/engine_set.h"
#include "support/render/recording_module.h"

namespace geometry_test {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

// The engine's objects with the geometry kinds registered.
class GeometryEngineSet : public effects_test::EffectsEngineSet {
 public:
  explicit GeometryEngineSet(Ov::ScreenSize screen = {})
      : EffectsEngineSet(screen, Ov::RegisterGeometryKinds) {}
};

// The engine over the recording backend (every GPU call logged, buffer bytes kept).
class GeometryEngine : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    engine_ = std::make_unique<GeometryEngineSet>();
  }
  void TearDown() override {
    engine_.reset();
    RecordingModuleTest::TearDown();
  }

  void Frame() { engine_->Frame(); }
  void Frames(int count) { engine_->Frame(count); }
  template <class Task>
  Task* Start(const as::FieldBlock& element) {
    return engine_->Start<Task>(element);
  }

  // The bytes of the vertex buffer bound for the last draw, from its binding's offset.
  std::vector<std::uint8_t> BoundVertices() const {
    const auto& binding = Bound().vertexBuffers[0];
    if (!binding.buffer) return {};
    const std::vector<std::uint8_t>& bytes = vemra::gpu::RecordedContents(*binding.buffer);
    return {bytes.begin() + binding.offset, bytes.end()};
  }
  template <class Layout>
  Layout BoundConstants() const {
    Layout out{};
    const auto& buffer = Bound().vsConstantBuffers[0];
    if (!buffer) return out;
    const std::vector<std::uint8_t>& bytes = vemra::gpu::RecordedContents(*buffer);
    std::memcpy(&out, bytes.data(), std::min(sizeof out, bytes.size()));
    return out;
  }

  std::unique_ptr<GeometryEngineSet> engine_;
};

}  // namespace geometry_test
