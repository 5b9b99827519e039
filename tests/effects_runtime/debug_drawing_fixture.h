#pragma once

// The effects graphics with the debug primitives and debug text over the recording backend, and what
// their draws wrote: each draw call with the vertices and indices it used.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "effects/runtime/debug/prim_queue.h"
#include "effects/runtime/debug/print.h"
#include "effects/runtime/graphics/graphics.h"
#include "support/render/recording_module.h"

namespace effects_test {

class DebugDrawingTest : public render_test::RecordingModuleTest {
 protected:
  struct DrawCall {
    bool indexed = false;
    std::uint32_t count = 0;
    std::uint32_t vertexOffset = 0;
    std::uint32_t indexOffset = 0;
  };

  void SetUp() override {
    RecordingModuleTest::SetUp();
    resources_ = std::make_unique<Ov::cGraphicsResources>();
    graphics_ = std::make_unique<Ov::sGraphics>(*resources_);
    prims_ = std::make_unique<Ov::sPrim>();
    printer_ = std::make_unique<Ov::sPrint>();
    set_.log->Clear();
  }
  void TearDown() override {
    printer_.reset();
    prims_.reset();
    graphics_.reset();
    resources_.reset();
    RecordingModuleTest::TearDown();
  }

  // The draw calls in the log, each with the byte offsets of its first vertex (the vertex binding's
  // offset plus its base or start vertex) and of the bound indices.
  std::vector<DrawCall> Draws() const {
    std::vector<DrawCall> draws;
    DrawCall current;
    std::uint32_t vertexBinding = 0, stride = 0;
    auto number = [](const std::string& line, const char* key) {
      return std::uint32_t(std::stoul(line.substr(line.find(key) + std::strlen(key))));
    };
    for (const std::string& line : Log()) {
      std::istringstream words(line);
      std::string call;
      words >> call;
      if (call == "SetVertexBuffer") {
        vertexBinding = number(line, "offset=");
        stride = number(line, "stride=");
      } else if (call == "SetIndexBuffer") {
        current.indexOffset = number(line, "offset=");
      } else if (call == "Draw" || call == "DrawIndexed") {
        current.indexed = call == "DrawIndexed";
        std::uint32_t start = 0;
        std::int32_t baseVertex = 0;
        words >> current.count >> start >> baseVertex;
        current.vertexOffset = vertexBinding + (current.indexed ? std::uint32_t(baseVertex) : start) * stride;
        draws.push_back(current);
      }
    }
    return draws;
  }

  template <class Vertex>
  std::vector<Vertex> Vertices(std::uint32_t offset, std::uint32_t count) const {
    const std::vector<std::uint8_t>& bytes =
        vemra::gpu::RecordedContents(*resources_->vertexPool.first->gpuBuffer());
    std::vector<Vertex> out(count);
    std::memcpy(out.data(), bytes.data() + offset, count * sizeof(Vertex));
    return out;
  }
  std::vector<std::uint16_t> Indices(std::uint32_t offset, std::uint32_t count) const {
    const std::vector<std::uint8_t>& bytes =
        vemra::gpu::RecordedContents(*resources_->indexPool.first->gpuBuffer());
    std::vector<std::uint16_t> out(count);
    std::memcpy(out.data(), bytes.data() + offset, count * sizeof(std::uint16_t));
    return out;
  }

  std::unique_ptr<Ov::cGraphicsResources> resources_;
  std::unique_ptr<Ov::sGraphics> graphics_;
  std::unique_ptr<Ov::sPrim> prims_;
  std::unique_ptr<Ov::sPrint> printer_;
};

}  // namespace effects_test
