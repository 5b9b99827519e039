// The asset tool's model writers against the engine's readers, and the demo model they make.

#include "support/render/recording_module.h"
#include "support/render/file_bytes_builder.h"
#include "host/memory/stack_allocator.h"
#include "model_files.h"
#include "render/mesh/mesh.h"
#include "render/mesh/take_player.h"

#include <cmath>

namespace meshes_test {
namespace {

namespace assets = vemra::assets;

class ModelWriters : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    ASSERT_TRUE(Brel::StackAllocator::Initialize(1 << 22));
  }
  void TearDown() override {
    Brel::StackAllocator::Finalize();
    RecordingModuleTest::TearDown();
  }
  TempWorkingFolder folder_;
};

TEST_F(ModelWriters, MaterialsOfEveryLayoutReadBack) {
  for (std::uint32_t version : {11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 25u}) {
    assets::MaterialData data;
    data.version = version;
    data.names = {"n1", "n2", "n3", "n4", "n5"};
    for (int i = 0; i < 16; ++i) data.colors[std::size_t(i)] = float(i % 4) / 3.0f;
    data.values = {3, 4, 5};
    data.lastValue = 6;
    folder_.Write("m.mat", assets::WriteMaterial(data));
    Brel::Material material;
    ASSERT_TRUE(material.Load("m.mat")) << version;
    EXPECT_EQ(material.names[1], "n2") << version;
    EXPECT_EQ(material.names[0], version >= 12 ? "n1" : "") << version;
    EXPECT_EQ(material.names[4], version >= 15 ? "n5" : "") << version;
    EXPECT_NEAR(material.colors[2], version >= 13 ? 2.0f / 3 : 0, 0.003f) << version;
    EXPECT_EQ(material.values[2], version >= 16 ? 5u : 0u) << version;
    EXPECT_EQ(material.lastValue, version == 17 || version >= 18 ? 6u : 0u) << version;
  }
}

TEST_F(ModelWriters, DemoModelIsASkinnedTubeWithTwoClips) {
  const assets::DemoModel model = assets::MakeDemoModel("tube", "tube_skin");
  folder_.Write("tube.msh", model.mesh);
  folder_.Write("tube.mat", model.material);
  folder_.Write("tube.tak", model.take);
  folder_.Write("tube_skin.dds", assets::WriteDds(model.texture, assets::DdsFormat::Bc1, 0));
  auto mesh = Brel::Mesh::Create("tube.msh");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->nodeCount, 2u);
  const Brel::MeshNode& tube = *mesh->nodes[1];
  ASSERT_NE(tube.vertex, nullptr);
  EXPECT_EQ(tube.vertex->vertexCount, 5000u);
  EXPECT_EQ(tube.vertex->texCoordCount, 1u);
  ASSERT_NE(tube.vertex->skin, nullptr);
  EXPECT_EQ(tube.vertex->skin->boneCount, 12u);
  ASSERT_EQ(tube.materials.size(), 1u);
  ASSERT_NE(tube.materials[0].GetTexture0(), nullptr);
  EXPECT_EQ(tube.materials[0].GetTexture0()->width, 64);
  ASSERT_EQ(tube.vertex->subsetCount, 1u);
  EXPECT_EQ(tube.vertex->subsets[0]->triangleCount * 3, tube.vertex->indexCount);

  auto take = Brel::Take::Create("tube.tak");
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->nodeCount, 13u);
  EXPECT_EQ(take->clipNames, (std::map<std::string, std::uint32_t>{{"bend", 0}, {"twist", 1}}));
  // Every skin bone has a take node of its name.
  for (const std::string& bone : tube.vertex->skin->boneNames)
    EXPECT_EQ(take->nodeNames.count(bone), 1u) << bone;

  Brel::TakePlayer player;
  ASSERT_TRUE(player.AddTake(take));
  player.BuildNodes();
  player.Play(0);
  const float top = player.FindNode("bone11")->world.m[3][1];
  EXPECT_NEAR(top, 4.0f * 11 / 12, 0.05f);  // the chain starts nearly straight
  player.Advance(240);                      // a quarter of the clip: the chain bends
  player.Apply();
  EXPECT_GT(std::abs(player.FindNode("bone11")->world.m[3][0]), 0.05f);
  player.Play(1);  // twisting turns about the chain's own axis: the top stays where it was
  player.Advance(240);
  player.Apply();
  EXPECT_NEAR(player.FindNode("bone11")->world.m[3][0], 0.0f, 1e-4f);
}

}  // namespace
}  // namespace meshes_test
