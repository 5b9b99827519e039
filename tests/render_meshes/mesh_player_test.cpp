// Brel::MeshPlayer over the recording backend: what its draws bind and upload, its palette, its sorts,
// lookups and material overrides, and its pose pointers across take rebuilds.

#include "support/render/recording_module.h"
#include "host/memory/stack_allocator.h"
#include "support/render/mesh_player_fixtures.h"
#include "render/mesh/mesh_player.h"
#include "render/mesh/take_player.h"
#include "render/primitives/camera.h"

#include <cstring>

namespace meshes_test {
namespace {

namespace gpu = vemra::gpu;
namespace Gfx = Brel::D3D11Graphics;
using Brel::MATRIX;
using Brel::MatrixIdentity;
using Brel::MatrixMultiply;
using Brel::MatrixTranslation;

MATRIX Transposed(const MATRIX& m) {
  MATRIX t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r][c] = m.m[c][r];
  return t;
}

void ExpectMatrixNear(const MATRIX& actual, const MATRIX& expected, const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << what << " [" << r << "][" << c << "]";
}

// A view-projection with no symmetry, so a missing or extra transpose shows.
MATRIX SkewedViewProjection() {
  MATRIX vp = MatrixIdentity();
  vp.m[0][1] = 0.5f;
  vp.m[2][0] = 0.25f;
  vp.m[3][0] = 0.1f;
  vp.m[3][2] = 0.2f;
  return vp;
}

class MeshPlayerTest : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    ASSERT_TRUE(Brel::StackAllocator::Initialize(1 << 20));
    Gfx::BeginFrame();
    Brel::CurrentCamera = &camera_;
  }
  void TearDown() override {
    Brel::CurrentCamera = nullptr;
    Brel::StackAllocator::Finalize();
    RecordingModuleTest::TearDown();
  }
  std::shared_ptr<Brel::Mesh> LoadMesh(const std::vector<ChildSpec>& children) {
    folder_.Write("model.msh", MeshWithChildren(children).Bytes());
    auto mesh = Brel::Mesh::Create("model.msh");
    EXPECT_NE(mesh, nullptr);
    return mesh;
  }
  std::shared_ptr<Brel::Take> LoadTake(const FileImage& image) {
    folder_.Write("model.tak", image.Bytes());
    auto take = Brel::Take::Create("model.tak");
    EXPECT_NE(take, nullptr);
    return take;
  }
  void Build(const std::shared_ptr<Brel::Mesh>& mesh, const Brel::TakePlayer* take = nullptr) {
    player_.Build(mesh.get(), mesh, take);
    player_.UpdateTransforms();
  }
  // The bytes last written to vertex constant buffer `slot`.
  static std::vector<std::uint8_t> VSConstants(std::uint32_t slot) {
    return gpu::RecordedContents(*Gfx::State().buffers.vsConstants[slot]->buffer);
  }
  std::vector<std::string> DrawOrder() const {
    std::vector<std::string> names;
    for (const Brel::MeshVertexNode* node : player_.Drawables()) names.push_back(node->node->name);
    return names;
  }

  FixedCamera camera_{SkewedViewProjection()};
  TempWorkingFolder folder_;
  Brel::MeshPlayer player_;
};

VertexBlockRecord TwoSubsetBlock() {
  VertexBlockRecord block;
  block.vertices = 4;
  block.indices = {0, 1, 2, 0, 2, 3, 1, 2, 3};
  block.subsets = {SubsetRecord{.start = 0, .triangles = 1, .values = {0}},
                   SubsetRecord{.start = 3, .triangles = 2, .values = {7}}};  // material 7: none
  return block;
}

TEST_F(MeshPlayerTest, PlainNodeDrawsEachSubsetWithItsRangeTextureAndWorld) {
  auto mesh = LoadMesh({{.name = "body", .block = TwoSubsetBlock(), .local = MatrixTranslation(0, 0, 3)}});
  Build(mesh);
  player_.Translate(1, 2, 0);
  player_.UpdateTransforms();
  ASSERT_EQ(player_.Drawables().size(), 1u);
  Brel::MeshVertexNode& node = *player_.Drawables()[0];
  ASSERT_EQ(node.materials.size(), 2u);
  EXPECT_NE(node.materials[0], nullptr);
  EXPECT_EQ(node.materials[1], nullptr) << "a material index beyond the node's materials";
  const auto texture = render_test::FakeTexture(8, 8);
  const TextureMaterial material(texture);
  node.materials[0] = &material;
  set_.log->Clear();

  player_.Draw(MatrixTranslation(50, 50, 50), {0, 0, 0, 0});

  const Gfx::Module& m = Gfx::State();
  EXPECT_EQ(Bound().inputLayout, m.shaders.Layout(Brel::BuiltinInputLayout::PositionUvStreams)->layout);
  EXPECT_EQ(Bound().vertexShader, m.shaders.Vertex(Brel::BuiltinVertexShader::Textured)->shader);
  EXPECT_EQ(Bound().pixelShader, m.shaders.Pixel(Brel::BuiltinPixelKind::Textured)->shader);
  EXPECT_EQ(Bound().vertexBuffers[0].buffer, mesh->nodes[1]->vertex->streams[0]->buffer);
  EXPECT_EQ(Bound().vertexBuffers[1].buffer, mesh->nodes[1]->vertex->streams[1]->buffer);
  EXPECT_EQ(Bound().vertexBuffers[2].buffer, nullptr);
  EXPECT_EQ(LinesStartingWith("DrawIndexed"),
            (std::vector<std::string>{"DrawIndexed 3 0 0", "DrawIndexed 6 3 0"}));
  EXPECT_EQ(LinesStartingWith("SetPSShaderResource 0"),
            (std::vector<std::string>{"SetPSShaderResource 0 " + NameOf(texture->view.get()),
                                      "SetPSShaderResource 0 " + NameOf(nullptr)}));

  // world (local x transform; the draw's parent is not used) x view-projection, then opaque white.
  const std::vector<std::uint8_t> bytes = VSConstants(0);
  MATRIX wvp;
  float color[4];
  std::memcpy(wvp.m, bytes.data(), 64);
  std::memcpy(color, bytes.data() + 64, 16);
  ExpectMatrixNear(wvp, MatrixMultiply(MatrixTranslation(1, 2, 3), SkewedViewProjection()), "wvp");
  EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(MeshPlayerTest, SkinnedDrawUploadsFortyTransposedPaletteMatrices) {
  struct Case {
    std::uint32_t bones;
  };
  for (const Case c : {Case{3}, Case{45}}) {
    SCOPED_TRACE(c.bones);
    VertexBlockRecord block;
    block.skin = SkinOfBones(3, c.bones);
    auto mesh = LoadMesh({{.name = "skinned", .block = block}});
    // The take names bone0 and bone1 only; the others keep their skin matrix as pose.
    Brel::TakePlayer take;
    ASSERT_TRUE(take.AddTake(LoadTake(ChainTake({"bone0", "bone1"}))));
    take.BuildNodes();
    take.base = MatrixTranslation(0, 5, 0);
    take.Play(0);
    Build(mesh, &take);
    set_.log->Clear();
    player_.Draw(MatrixIdentity(), {1, 1, 1, 1});

    const Gfx::Module& m = Gfx::State();
    EXPECT_EQ(Bound().inputLayout, m.shaders.Layout(Brel::BuiltinInputLayout::SkinnedStreams)->layout);
    EXPECT_EQ(Bound().vertexShader, m.shaders.Vertex(Brel::BuiltinVertexShader::SkinnedTextured1)->shader);
    EXPECT_EQ(Bound().vertexBuffers[2].buffer, mesh->nodes[1]->vertex->skin->buffer->buffer);
    EXPECT_EQ(Bound().vertexBuffers[2].stride, 16u);
    EXPECT_EQ(Bound().vsConstantBuffers[1], m.buffers.vsConstants[1]->buffer);
    EXPECT_EQ(LinesStartingWith("DrawIndexed").size(), 1u);

    const std::vector<std::uint8_t> colour = VSConstants(0);
    float white[4];
    std::memcpy(white, colour.data(), 16);
    EXPECT_EQ(std::vector<float>(white, white + 4), (std::vector<float>{1, 1, 1, 1}));

    const std::vector<std::uint8_t> palette = VSConstants(1);
    ASSERT_GE(palette.size(), 40u * 64u);
    const MATRIX pose = MatrixTranslation(0, 5, 0);
    auto expectedBone = [&](std::uint32_t b) {
      const MATRIX skin = MatrixTranslation(float(b), 0, 0);
      const MATRIX bone = MatrixMultiply(skin, b < 2 ? pose : skin);
      return Transposed(MatrixMultiply(bone, SkewedViewProjection()));
    };
    for (std::uint32_t i = 0; i < 40; ++i) {
      MATRIX entry;
      std::memcpy(entry.m, palette.data() + i * 64, 64);
      ExpectMatrixNear(entry, expectedBone(i < c.bones ? i : 0), "palette entry " + std::to_string(i));
    }
    player_.Clear();
  }
}

TEST_F(MeshPlayerTest, SkinWithoutTakePlayerDrawsPlainAndNothingDrawsAfterClear) {
  VertexBlockRecord block;
  block.skin = SkinOfBones(3, 2);
  auto mesh = LoadMesh({{.name = "skinned", .block = block}});
  Build(mesh);
  ASSERT_EQ(player_.Drawables().size(), 1u);
  EXPECT_EQ(dynamic_cast<Brel::SkinMeshNode*>(player_.Drawables()[0]), nullptr);
  player_.Draw(MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_EQ(Bound().inputLayout,
            Gfx::State().shaders.Layout(Brel::BuiltinInputLayout::PositionUvStreams)->layout);
  EXPECT_EQ(Bound().vertexBuffers[2].buffer, nullptr);
  EXPECT_EQ(LinesStartingWith("DrawIndexed").size(), 1u);

  player_.Clear();
  EXPECT_EQ(player_.GetMesh(), nullptr);
  EXPECT_EQ(mesh.use_count(), 1) << "Clear releases the mesh";
  set_.log->Clear();
  player_.UpdateTransforms();
  player_.Draw(MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_TRUE(Log().empty());
}

TEST_F(MeshPlayerTest, ConsecutiveNodesWithTheSameStateRebindNothing) {
  auto mesh = LoadMesh({{.name = "a"}, {.name = "b"}, {.name = "c"}});
  Build(mesh);
  set_.log->Clear();
  player_.Draw(MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_EQ(LinesStartingWith("DrawIndexed").size(), 3u);
  for (const char* bind : {"SetInputLayout", "SetVertexShader", "SetPixelShader", "SetPSShaderResource"})
    EXPECT_EQ(LinesStartingWith(bind).size(), 1u) << bind;
}

TEST_F(MeshPlayerTest, NodesBindOnlyTheStreamsTheirBlocksHave) {
  VertexBlockRecord noTexCoords;
  noTexCoords.layers = {};
  VertexBlockRecord noMaterials;
  noMaterials.materials = {};
  auto mesh = LoadMesh({{.name = "bare", .block = noTexCoords},
                        {.name = "unnamed", .block = noMaterials},
                        {.name = "whole"},
                        {.name = "empty", .geometry = false}});
  Build(mesh);
  EXPECT_EQ(player_.Drawables().size(), 3u);
  set_.log->Clear();
  player_.Draw(MatrixIdentity(), {1, 1, 1, 1});
  EXPECT_EQ(LinesStartingWith("DrawIndexed").size(), 1u) << "only the node with uv and materials draws";
  EXPECT_EQ(Bound().vertexBuffers[0].buffer, mesh->nodes[3]->vertex->streams[0]->buffer);
  for (const std::string& line : LinesStartingWith("SetVertexBuffer"))
    EXPECT_EQ(line.find(NameOf(nullptr)), std::string::npos) << line;
}

TEST_F(MeshPlayerTest, FindNodeSkipsTheRoot) {
  auto mesh =
      LoadMesh({{.name = "hub", .geometry = false, .children = {{.name = "hand"}}}, {.name = "hand"}});
  Build(mesh);
  EXPECT_EQ(player_.FindNode("root"), nullptr);
  EXPECT_EQ(player_.FindNode("missing"), nullptr);
  EXPECT_EQ(player_.FindNode(nullptr), nullptr);
  ASSERT_NE(player_.FindNode("hand"), nullptr);
  EXPECT_EQ(player_.FindNode("hand")->index, 2u) << "the first in node order";
  EXPECT_EQ(player_.FindNode("hand")->parent, player_.FindNode("hub"));
}

TEST_F(MeshPlayerTest, SortsOrderTheDrawables) {
  enum class Sort { kName, kDepth, kGrouped };
  struct Node {
    std::string name;
    float z;  // depth of the node's reference point: its local z + 9
  };
  struct Case {
    const char* what;
    Sort sort;
    std::vector<Node> nodes;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"grouped names back to front", Sort::kGrouped, {{"000a", 1}, {"000b", 5}}, {"000b", "000a"}},
      {"other names by name whatever the depth", Sort::kGrouped, {{"b", 1}, {"a", 5}}, {"a", "b"}},
      {"other names by name, deeper first", Sort::kGrouped, {{"b", 5}, {"a", 1}}, {"a", "b"}},
      {"mixed: grouped first, then by name",
       Sort::kGrouped,
       {{"c", 9}, {"000x", 1}, {"a", 3}, {"000y", 7}, {"", 0}, {"00", 8}},
       {"000y", "000x", "", "00", "a", "c"}},
      {"depth, back to front", Sort::kDepth, {{"a", 1}, {"b", 5}, {"c", 3}}, {"b", "c", "a"}},
      {"names byte-wise, prefixes first",
       Sort::kName,
       {{"b", 0}, {"\xE9t\xE9", 0}, {"ab", 0}, {"a", 0}, {"Z", 0}, {"", 0}},
       {"", "Z", "a", "ab", "b", "\xE9t\xE9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ChildSpec> children;
    for (const Node& node : c.nodes)
      children.push_back({.name = node.name, .local = MatrixTranslation(0, 0, node.z)});
    auto mesh = LoadMesh(children);
    Build(mesh);
    switch (c.sort) {
      case Sort::kName: player_.SortByName(); break;
      case Sort::kDepth: player_.SortByDepth(MatrixIdentity()); break;
      case Sort::kGrouped: player_.SortByDepthGrouped(MatrixIdentity()); break;
    }
    EXPECT_EQ(DrawOrder(), c.expected);
  }
}

TEST_F(MeshPlayerTest, SubsetValueByTextureMatchesNamesWithOrWithoutADotPrefix) {
  struct Case {
    const char* material;  // as the mesh file names it
    const char* query;
    bool matches;
  };
  const Case cases[] = {
      {"skin", "./skin.mat", true}, {"skin", ".\\skin.mat", true}, {"skin", "skin.mat", true},
      {"./skin", "skin.mat", true}, {"skin", "other.mat", false},  {"skin", "skin", false},
      {"skin", nullptr, false},
  };
  const TextureMaterial replacement(render_test::FakeTexture(2, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.material) + " / " + (c.query ? c.query : "null"));
    VertexBlockRecord block = TwoSubsetBlock();
    block.materials = {"unrelated", c.material};
    auto mesh = LoadMesh({{.name = "body", .block = block}, {.name = "other"}});
    Build(mesh);
    const auto before = player_.Drawables()[0]->materials;
    player_.SetSubsetValueByTexture(c.query, &replacement);
    const auto& after = player_.Drawables()[0]->materials;
    if (c.matches)
      EXPECT_EQ(after, (std::vector<const Brel::IMaterial*>{&replacement, &replacement}));
    else
      EXPECT_EQ(after, before);
    EXPECT_NE(player_.Drawables()[1]->materials[0], &replacement) << "a node whose material is \"m\"";
  }
}

TEST_F(MeshPlayerTest, PosePointersFollowATakePlayerThatRebuiltItsNodes) {
  VertexBlockRecord block;
  block.skin = SkinOfBones(3, 2);
  auto mesh = LoadMesh({{.name = "skinned", .block = block}});
  Brel::TakePlayer take;
  ASSERT_TRUE(take.AddTake(LoadTake(ChainTake({"bone0", "bone1"}))));
  take.BuildNodes();
  take.Play(0);
  Build(mesh, &take);
  auto* skinned = dynamic_cast<Brel::SkinMeshNode*>(player_.Drawables()[0]);
  ASSERT_NE(skinned, nullptr);

  take.BuildNodes();  // frees the nodes the bones pointed at
  take.base = MatrixTranslation(0, 0, 7);
  take.Play(0);
  player_.UpdateTransforms();
  ExpectMatrixNear(skinned->bones[1], MatrixMultiply(MatrixTranslation(1, 0, 0), MatrixTranslation(0, 0, 7)),
                   "bone 1 after the rebuild");

  take.ClearTakes();
  player_.UpdateTransforms();
  ExpectMatrixNear(skinned->bones[1], MatrixMultiply(MatrixTranslation(1, 0, 0), MatrixTranslation(1, 0, 0)),
                   "bone 1 without take nodes: its skin matrix as pose");
}

}  // namespace
}  // namespace meshes_test
