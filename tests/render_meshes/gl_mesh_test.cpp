// Meshes loaded on another thread than the GL one: their immutable buffers wait for the GL thread and
// then draw; a job-thread load and a game-thread load run at once.

#include "host/memory/stack_allocator.h"
#include "support/render/mesh_fixtures.h"
#include "render/mesh/mesh.h"
#include "support/render/gl_module.h"

#include <thread>

namespace render_test {
namespace {

using meshes_test::FileImage;
using meshes_test::VertexBlockRecord;

// A quad (two triangles) in clip space over the left or the right half of the target.
FileImage HalfQuadMesh(bool left) {
  VertexBlockRecord block;
  const float x0 = left ? -1.0f : 0.0f, x1 = left ? 0.0f : 1.0f;
  block.vertices = 4;
  block.positions = {x0, -1, 0.5f, x0, 1, 0.5f, x1, 1, 0.5f, x1, -1, 0.5f};
  block.indices = {0, 1, 2, 0, 2, 3};
  block.skin = meshes_test::SkinRecord{.records = 4};
  return meshes_test::MeshWithOneChild(block);
}

class GlMeshes : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Brel::StackAllocator::Initialize(1 << 20));
    folder_.Write("left.msh", HalfQuadMesh(true).Bytes());
    folder_.Write("right.msh", HalfQuadMesh(false).Bytes());
  }
  void TearDown() override {
    Brel::StackAllocator::Finalize();
    GlModuleTest::TearDown();
  }
  // Draws every vertex block of `mesh` in `color` with the position-only shaders.
  static void DrawMesh(const Brel::Mesh& mesh, const std::array<float, 4>& color) {
    SetTransformAndColor(color);
    Gfx::SetInputLayout(Gfx::State().shaders.Layout(Brel::BuiltinInputLayout::Position));
    Gfx::SetVertexShader(Gfx::State().shaders.Vertex(Brel::BuiltinVertexShader::Solid));
    Gfx::SetPixelShader(Gfx::State().shaders.Pixel(Brel::BuiltinPixelKind::Color));
    Gfx::GetContext().SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    for (std::uint32_t i = 0; i < mesh.nodeCount; ++i) {
      const Brel::MeshVertex* vertex = mesh.nodes[i]->vertex;
      if (!vertex) continue;
      vertex->BindPositions(0, 0);
      vertex->BindIndexBuffer();
      Gfx::GetContext().DrawIndexed(vertex->indexCount, 0, 0);
    }
  }
  meshes_test::TempWorkingFolder folder_;
};

TEST_P(GlMeshes, BuffersMadeOnAJobThreadDrawOnTheGlThread) {
  std::shared_ptr<Brel::Mesh> mesh;
  std::thread job([&] { mesh = Brel::Mesh::Create("left.msh"); });
  job.join();
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh->nodes[1]->vertex->skin, nullptr);
  EXPECT_NE(mesh->nodes[1]->vertex->skin->buffer, nullptr);
  Gfx::Clear(0xFF000000u);
  DrawMesh(*mesh, {0, 1, 0, 1});
  const Picture picture = ReadBackBuffer();
  EXPECT_TRUE(Near(picture.At(kSize / 4, kSize / 2), {0, 255, 0, 255}, 2));
  EXPECT_TRUE(Near(picture.At(kSize * 3 / 4, kSize / 2), {0, 0, 0, 255}, 2));
}

TEST_P(GlMeshes, JobThreadAndGameThreadLoadAtOnce) {
  constexpr int kRounds = 20;
  std::vector<std::shared_ptr<Brel::Mesh>> fromJob(kRounds), fromGame(kRounds);
  std::thread job([&] {
    for (auto& mesh : fromJob) mesh = Brel::Mesh::Create("left.msh");
  });
  for (auto& mesh : fromGame) mesh = Brel::Mesh::Create("right.msh");
  job.join();
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_NE(fromJob[i], nullptr) << i;
    ASSERT_NE(fromGame[i], nullptr) << i;
  }
  Gfx::Clear(0xFF000000u);
  DrawMesh(*fromJob[kRounds - 1], {1, 0, 0, 1});
  DrawMesh(*fromGame[kRounds - 1], {0, 0, 1, 1});
  const Picture picture = ReadBackBuffer();
  EXPECT_TRUE(Near(picture.At(kSize / 4, kSize / 2), {255, 0, 0, 255}, 2));
  EXPECT_TRUE(Near(picture.At(kSize * 3 / 4, kSize / 2), {0, 0, 255, 255}, 2));
  // Dropped on the job thread: the names go back through the GL thread's queue.
  std::thread drop([&] { fromJob.clear(); });
  drop.join();
  Gfx::Clear(0xFF000000u);
  DrawMesh(*fromGame[0], {0, 0, 1, 1});
  EXPECT_TRUE(Near(ReadBackBuffer().At(kSize * 3 / 4, kSize / 2), {0, 0, 255, 255}, 2));
}

INSTANTIATE_TEST_SUITE_P(Backends, GlMeshes, ::testing::Values(true), ClipControlName);

}  // namespace
}  // namespace render_test
