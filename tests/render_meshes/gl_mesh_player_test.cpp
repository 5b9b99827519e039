// The mesh player on GL (llvmpipe): a strip skinned to two bones lands where the take puts it, and the
// depth test orders nodes drawn in either order.

#include "host/memory/stack_allocator.h"
#include "support/render/mesh_player_fixtures.h"
#include "render/mesh/mesh_player.h"
#include "render/mesh/take_player.h"
#include "render/primitives/camera.h"
#include "support/render/gl_module.h"

namespace render_test {
namespace {

using meshes_test::ChildSpec;
using meshes_test::VertexBlockRecord;

// A quad over x in [x0, x1], y in [y0, y1] at depth z, as two clockwise triangles from vertex `first`.
void AddQuad(VertexBlockRecord& block, float x0, float x1, float y0, float y1, float z) {
  const auto first = std::uint16_t(block.positions.size() / 3);
  block.positions.insert(block.positions.end(), {x0, y0, z, x0, y1, z, x1, y1, z, x1, y0, z});
  for (int i : {0, 1, 2, 0, 2, 3}) block.indices.push_back(std::uint16_t(first + i));
  block.vertices = std::uint32_t(block.positions.size() / 3);
}

class GlMeshPlayer : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Brel::StackAllocator::Initialize(1 << 20));
    Brel::CurrentCamera = &camera_;
    Gfx::SetSampler(0, Gfx::State().states.sampler[0]);
  }
  void TearDown() override {
    player_.Clear();
    materials_.clear();  // their textures live on the window's context
    Brel::CurrentCamera = nullptr;
    Brel::StackAllocator::Finalize();
    GlModuleTest::TearDown();
  }
  std::shared_ptr<Brel::Mesh> Load(const std::vector<ChildSpec>& children) {
    folder_.Write("model.msh", meshes_test::MeshWithChildren(children).Bytes());
    auto mesh = Brel::Mesh::Create("model.msh");
    EXPECT_NE(mesh, nullptr);
    return mesh;
  }
  // Every subset of drawable `index` takes a one-texel texture of `color`.
  void Paint(std::size_t index, const Rgba& color) {
    materials_.push_back(std::make_unique<meshes_test::TextureMaterial>(MakeTexture(1, 1, {color})));
    for (auto& material : player_.Drawables().at(index)->materials) material = materials_.back().get();
  }

  meshes_test::FixedCamera camera_;
  meshes_test::TempWorkingFolder folder_;
  Brel::MeshPlayer player_;
  std::vector<std::unique_ptr<meshes_test::TextureMaterial>> materials_;
};

TEST_P(GlMeshPlayer, StripSkinnedToTwoBonesFollowsTheTake) {
  // Both halves sit on x in [-1, 0]; bone1's skin matrix moves its half right by 1, and the take lifts
  // that bone by 0.5.
  VertexBlockRecord block;
  block.positions.clear();
  block.indices.clear();
  AddQuad(block, -1, 0, -0.25f, 0.25f, 0.5f);
  AddQuad(block, -1, 0, -0.25f, 0.25f, 0.5f);
  block.subsets = {meshes_test::SubsetRecord{.triangles = 4}};
  block.skin = meshes_test::SkinOfBones(8, 2);
  block.skin->firstBones = {0, 0, 0, 0, 1, 1, 1, 1};
  auto mesh = Load({{.name = "strip", .block = block}});

  meshes_test::ClipCurves lift;
  lift.translation.values = {{0, 0.5f, 0, 0}};
  meshes_test::TakeNodeSpec bone1{.name = "bone1", .animated = true, .clips = {lift}};
  meshes_test::TakeNodeSpec bone0{.name = "bone0", .children = {bone1}};
  folder_.Write("model.tak",
                meshes_test::TakeImage({{"bend", 0, 100}}, {.name = "root", .children = {bone0}}).Bytes());
  Brel::TakePlayer take;
  ASSERT_TRUE(take.AddTake(Brel::Take::Create("model.tak")));
  take.BuildNodes();
  take.Play(0);
  player_.Build(mesh.get(), mesh, &take);
  player_.UpdateTransforms();
  Paint(0, {255, 0, 0, 255});

  Gfx::Clear(0xFF000000u);
  player_.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
  const Picture picture = ReadBackBuffer();
  constexpr Rgba kRed = {255, 0, 0, 255}, kBlack = {0, 0, 0, 255};
  EXPECT_TRUE(Near(picture.At(16, 32), kRed, 2)) << "bone0's half stays";
  EXPECT_TRUE(Near(picture.At(48, 16), kRed, 2)) << "bone1's half, moved right and up";
  EXPECT_TRUE(Near(picture.At(48, 32), kBlack, 2)) << "where bone1's half would be unposed";
  EXPECT_TRUE(Near(picture.At(16, 16), kBlack, 2));
}

TEST_P(GlMeshPlayer, DepthTestKeepsTheNearerNodeWhateverTheOrder) {
  VertexBlockRecord nearBlock, farBlock;
  nearBlock.positions.clear(), nearBlock.indices.clear();
  farBlock.positions.clear(), farBlock.indices.clear();
  AddQuad(nearBlock, -1, 0.5f, -1, 1, 0.2f);
  AddQuad(farBlock, -0.5f, 1, -1, 1, 0.6f);
  nearBlock.subsets = farBlock.subsets = {meshes_test::SubsetRecord{.triangles = 2}};
  struct Case {
    const char* what;
    bool nearFirst;
    bool depth;
    Rgba overlap;
  };
  const Case cases[] = {
      {"near first, depth on", true, true, {255, 0, 0, 255}},
      {"far first, depth on", false, true, {255, 0, 0, 255}},
      {"near first, depth off: the later draw covers", true, false, {0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto mesh = c.nearFirst
                    ? Load({{.name = "near", .block = nearBlock}, {.name = "far", .block = farBlock}})
                    : Load({{.name = "far", .block = farBlock}, {.name = "near", .block = nearBlock}});
    player_.Build(mesh.get(), mesh, nullptr);
    player_.UpdateTransforms();
    Paint(c.nearFirst ? 0 : 1, {255, 0, 0, 255});
    Paint(c.nearFirst ? 1 : 0, {0, 255, 0, 255});
    Gfx::SetZTest(c.depth);
    Gfx::SetZWrite(c.depth);
    Gfx::Clear(0xFF000000u);
    player_.Draw(Brel::MatrixIdentity(), {1, 1, 1, 1});
    const Picture picture = ReadBackBuffer();
    EXPECT_TRUE(Near(picture.At(32, 32), c.overlap, 2));
    EXPECT_TRUE(Near(picture.At(4, 32), {255, 0, 0, 255}, 2));
    EXPECT_TRUE(Near(picture.At(60, 32), {0, 255, 0, 255}, 2));
  }
  Gfx::SetZTest(false);
  Gfx::SetZWrite(false);
}

INSTANTIATE_TEST_SUITE_P(Backends, GlMeshPlayer, ::testing::Values(false, true), ClipControlName);

}  // namespace
}  // namespace render_test
