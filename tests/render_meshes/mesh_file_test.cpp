// Mesh files read field by field from hand-built images, over the recording backend.

#include "support/render/recording_module.h"
#include "support/render/mesh_fixtures.h"
#include "render/mesh/mesh.h"

#include "host/files/file_hooks.h"
#include "host/memory/stack_allocator.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace meshes_test {
namespace {

namespace gpu = vemra::gpu;
using Brel::Mesh;

template <class T>
std::vector<T> Contents(const std::shared_ptr<gpu::Buffer>& buffer) {
  const std::vector<std::uint8_t>& bytes = gpu::RecordedContents(*buffer);
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

class MeshFile : public render_test::RecordingModuleTest {
 protected:
  void SetUp() override {
    RecordingModuleTest::SetUp();
    ASSERT_TRUE(Brel::StackAllocator::Initialize(1 << 20));
  }
  void TearDown() override {
    EXPECT_TRUE(Brel::StackAllocator::GetMarks().empty());
    Brel::StackAllocator::Finalize();
    RecordingModuleTest::TearDown();
  }
  std::shared_ptr<Mesh> Load(const FileImage& image) {
    folder_.Write("model.msh", image.Bytes());
    return Mesh::Create("model.msh");
  }
  TempWorkingFolder folder_;
};

TEST_F(MeshFile, RootAloneIsOneNodeFollowedByTheNullEntry) {
  FileImage image = MeshHeader();
  image.Append(NodeTail("root", Brel::MatrixTranslation(4, 5, 6), 77)).U32(0);
  auto mesh = Load(image);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->nodeCount, 1u);
  ASSERT_EQ(mesh->nodes.size(), 2u);
  EXPECT_EQ(mesh->nodes[1], nullptr);
  const Brel::MeshNode& root = *mesh->nodes[0];
  EXPECT_EQ(root.name, "root");
  EXPECT_EQ(root.index, 0u);
  EXPECT_EQ(root.parent, nullptr);
  EXPECT_EQ(root.attribute, 77u);
  EXPECT_EQ(root.local.m[3][1], 5.0f);
  EXPECT_EQ(root.vertex, nullptr);
}

TEST_F(MeshFile, SkinnedChildKeepsItsStreamsSubsetsAndBonesOnTheGpuOnly) {
  VertexBlockRecord block;
  block.subsets = {{.start = 0, .second = 11, .third = 12, .triangles = 1, .values = {0, 21, 22, 23}}};
  block.skin = SkinRecord{.records = 3};
  auto mesh = Load(MeshWithOneChild(block));
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->nodeCount, 2u);
  const Brel::MeshNode& child = *mesh->nodes[1];
  EXPECT_EQ(child.name, "child");
  EXPECT_EQ(child.index, 1u);
  EXPECT_EQ(child.parent, mesh->nodes[0]);
  EXPECT_EQ(child.attribute, 9u);
  EXPECT_EQ(child.local.m[3][2], 3.0f);
  ASSERT_NE(child.vertex, nullptr);
  const Brel::MeshVertex& v = *child.vertex;
  EXPECT_EQ(v.leadingByte, 0x42);
  EXPECT_EQ(v.vectors[2].z, 9.0f);
  EXPECT_EQ(v.attribute, 0x51u);
  EXPECT_EQ(v.trailingValue, 0x7A7Au);
  EXPECT_EQ(v.indexCount, 3u);
  EXPECT_EQ(v.vertexCount, 3u);
  EXPECT_EQ(v.materialNames, std::vector<std::string>{"m.mat"});
  ASSERT_EQ(child.materials.size(), 1u);  // no "m.mat" file: an empty material
  EXPECT_EQ(child.materials[0].GetTexture0(), nullptr);

  ASSERT_EQ(v.subsetCount, 1u);
  const Brel::MeshSubset& subset = *v.subsets[0];
  EXPECT_EQ(subset.secondValue, 11u);
  EXPECT_EQ(subset.thirdValue, 12u);
  EXPECT_EQ(subset.triangleCount, 1u);
  EXPECT_EQ(subset.extra, (std::array<std::uint32_t, 4>{0, 21, 22, 23}));

  ASSERT_EQ(v.streams.size(), 2u);  // positions, one texture-coordinate stream
  EXPECT_EQ(v.texCoordFirst, 1u);
  EXPECT_EQ(v.texCoordCount, 1u);
  EXPECT_EQ(v.vector1Count, 0u);
  EXPECT_EQ(v.vector2Count, 0u);
  EXPECT_EQ(Contents<std::uint16_t>(v.indexBuffer->buffer), (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_EQ(Contents<float>(v.streams[0]->buffer), (std::vector<float>{0, 0, 0.5f, 1, 2, 0.5f, 2, 4, 0.5f}));
  EXPECT_EQ(v.streams[0]->stride, 12u);
  EXPECT_EQ(Contents<float>(v.streams[1]->buffer), (std::vector<float>{0, 1, 0.25f, 1, 0.5f, 1}));
  EXPECT_EQ(v.streams[1]->stride, 8u);
  for (const auto& stream : v.streams) EXPECT_EQ(stream->buffer->Desc().usage, gpu::Usage::Immutable);

  ASSERT_NE(v.skin, nullptr);
  EXPECT_EQ(v.skin->boneCount, 2u);
  EXPECT_EQ(v.skin->boneNames, (std::vector<std::string>{"bone0", "bone1"}));
  EXPECT_EQ(v.skin->bones[1].m[3][0], 1.0f);
  ASSERT_NE(v.skin->buffer, nullptr);
  const auto records = Contents<std::uint8_t>(v.skin->buffer->buffer);
  ASSERT_EQ(records.size(), 48u);
  EXPECT_EQ(records[13], 1);  // second bone index of the first record

  // Binding puts each stream on the slot asked for, with its stride; a stream beyond its group binds
  // nothing.
  v.BindTexCoordStream(1, 0);
  v.BindSkinStream(2);
  v.BindPositions(0, 0);
  v.BindIndexBuffer();
  v.BindVectorStream1(3, 0);
  EXPECT_EQ(Bound().vertexBuffers[1].buffer, v.streams[1]->buffer);
  EXPECT_EQ(Bound().vertexBuffers[1].stride, 8u);
  EXPECT_EQ(Bound().vertexBuffers[2].buffer, v.skin->buffer->buffer);
  EXPECT_EQ(Bound().vertexBuffers[2].stride, 16u);
  EXPECT_EQ(Bound().vertexBuffers[0].buffer, v.streams[0]->buffer);
  EXPECT_EQ(Bound().vertexBuffers[3].buffer, nullptr);
  EXPECT_EQ(Bound().indexBuffer.buffer, v.indexBuffer->buffer);
  EXPECT_EQ(Bound().indexBuffer.format, gpu::Format::R16_UInt);
}

// A mesh naming one material many times reads its file once and reports its missing texture once (a
// damaged mesh once named one material 40,000 times: seconds of loading, 300,000 log lines).
TEST_F(MeshFile, EachMaterialIsReadOnceAMesh) {
  Brel::Material material;
  material.names = {"", "tex/none", "", "", ""};
  material.Save("a.mat");
  material.names = {"", "", "", "", ""};
  material.Save("b.mat");
  VertexBlockRecord block;
  block.materials = {"a", "b", "a", "a"};
  int materialOpens = 0;
  const auto open = Brel::FileHooks::Open;
  Brel::FileHooks::Open = [&](const char* name) {
    if (std::string(name).ends_with(".mat")) ++materialOpens;
    return open(name);
  };
  testing::internal::CaptureStdout();
  auto mesh = Load(MeshWithOneChild(block));
  const std::string printed = testing::internal::GetCapturedStdout();
  Brel::FileHooks::InstallDefaults();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(materialOpens, 2);
  const Brel::MeshNode& child = *mesh->nodes[1];
  ASSERT_EQ(child.materials.size(), 4u);
  EXPECT_EQ(child.materials[2].names[1], "tex/none");
  EXPECT_EQ(child.materials[1].names[1], "");
  std::size_t reports = 0;
  for (std::size_t at = printed.find("tex/none"); at != std::string::npos;
       at = printed.find("tex/none", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << printed;
}

TEST_F(MeshFile, StreamsAreGroupedVector1ThenTexCoordsThenVector2) {
  VertexBlockRecord block;
  block.layers = {{true, true, true}, {false, true, true}, {true, false, false}};
  auto mesh = Load(MeshWithOneChild(block));
  ASSERT_NE(mesh, nullptr);
  const Brel::MeshVertex& v = *mesh->nodes[1]->vertex;
  ASSERT_EQ(v.streams.size(), 7u);
  EXPECT_EQ(std::make_pair(v.vector1First, v.vector1Count), std::make_pair(1u, 2u));
  EXPECT_EQ(std::make_pair(v.texCoordFirst, v.texCoordCount), std::make_pair(3u, 2u));
  EXPECT_EQ(std::make_pair(v.vector2First, v.vector2Count), std::make_pair(5u, 2u));
  for (std::uint32_t i : {3u, 4u}) EXPECT_EQ(v.streams[i]->stride, 8u);
  for (std::uint32_t i : {1u, 2u, 5u, 6u}) EXPECT_EQ(v.streams[i]->stride, 12u);
}

TEST_F(MeshFile, SubsetValueCountsAndLayerCounts) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> values;
    std::size_t layers;
    std::array<std::uint32_t, 4> extra;
    std::size_t streams;
  };
  const Case cases[] = {
      {"k = 0 keeps the cleared record", {}, 1, {0, 0, 0, 0}, 2},
      {"k = 2 fills two", {1, 2}, 1, {1, 2, 0, 0}, 2},
      {"k = 6 keeps four and skips two", {3, 4, 5, 6, 7, 8}, 1, {3, 4, 5, 6}, 2},
      {"L = 0 has positions only", {0}, 0, {0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    VertexBlockRecord block;
    block.subsets = {{.values = c.values}, {.start = 0, .triangles = 1, .values = {}}};
    block.layers.resize(c.layers, LayerRecord{false, true, false});
    auto mesh = Load(MeshWithOneChild(block));
    ASSERT_NE(mesh, nullptr) << c.what;
    const Brel::MeshVertex& v = *mesh->nodes[1]->vertex;
    ASSERT_EQ(v.subsetCount, 2u) << c.what;
    EXPECT_EQ(v.subsets[0]->extra, c.extra) << c.what;
    EXPECT_EQ(v.subsets[1]->extra, (std::array<std::uint32_t, 4>{})) << c.what;  // read in step after
    EXPECT_EQ(v.streams.size(), c.streams) << c.what;
    EXPECT_EQ(v.trailingValue, 0x7A7Au) << c.what;
  }
  // Without texture coordinates nothing is bound for them.
  VertexBlockRecord block;
  block.layers.clear();
  auto mesh = Load(MeshWithOneChild(block));
  ASSERT_NE(mesh, nullptr);
  mesh->nodes[1]->vertex->BindTexCoordStream(1, 0);
  EXPECT_EQ(Bound().vertexBuffers[1].buffer, nullptr);
}

TEST_F(MeshFile, BadFilesAreRefused) {
  struct Case {
    const char* what;
    FileImage image;
  };
  auto block = [](auto change) {
    VertexBlockRecord record;
    change(record);
    return MeshWithOneChild(record);
  };
  FileImage magic;
  magic.Raw("BRMS", 4).Append(MeshHeader()).Append(NodeTail("root", Brel::MatrixIdentity(), 0)).U32(0);
  FileImage version = MeshHeader(16);
  version.Append(NodeTail("root", Brel::MatrixIdentity(), 0)).U32(0);
  FileImage children = MeshHeader();
  children.Append(NodeTail("root", Brel::MatrixIdentity(), 0)).U32(0xFFFFFFFF);
  FileImage longName = MeshHeader();
  longName.U32(0xFFFFFFF0).Raw("root", 4);
  Case cases[] = {
      {"magic", magic},
      {"version 16", version},
      {"child count beyond the file", children},
      {"string length beyond the file", longName},
      {"an index not below V", block([](auto& r) {
         r.indices = {0, 1, 3};
       })},
      {"a subset reaching past I",
       block([](auto& r) { r.subsets = {{.start = 1, .triangles = 1, .values = {}}}; })},
      {"more than 65535 indices", block([](auto& r) { r.indices.assign(65536, 0); })},
      {"subset value count beyond the file",
       block([](auto& r) { r.subsets = {{.values = {1}, .claimedCount = 0x40000000}}; })},
      {"empty file", FileImage()},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.image), nullptr) << c.what;
  EXPECT_EQ(Mesh::Create("no such file.msh"), nullptr);
}

TEST_F(MeshFile, SkinThatDoesNotFitItsVerticesIsDroppedAndTheNodeStays) {
  for (SkinRecord skin : {SkinRecord{.records = 2}, SkinRecord{.records = 4}}) {
    VertexBlockRecord block;
    block.skin = skin;
    auto mesh = Load(MeshWithOneChild(block));
    ASSERT_NE(mesh, nullptr);
    const Brel::MeshVertex& v = *mesh->nodes[1]->vertex;
    EXPECT_EQ(v.skinFlag, 1u);
    EXPECT_EQ(v.skin, nullptr);
    EXPECT_EQ(v.trailingValue, 0x7A7Au);
    v.BindSkinStream(2);
    EXPECT_EQ(Bound().vertexBuffers[2].buffer, nullptr);
  }
}

TEST_F(MeshFile, SkinWithBoneIndicesPastItsBoneCountIsKept) {
  // Exporters leave unused influences at any index; the palette gives every index a defined matrix.
  for (std::uint8_t highest : {std::uint8_t(2), std::uint8_t(0xFF)}) {
    VertexBlockRecord block;
    block.skin = SkinRecord{.records = 3, .highestBone = highest};
    auto mesh = Load(MeshWithOneChild(block));
    ASSERT_NE(mesh, nullptr);
    const Brel::MeshVertex& v = *mesh->nodes[1]->vertex;
    ASSERT_NE(v.skin, nullptr) << int(highest);
    EXPECT_EQ(v.skin->boneCount, 2u);
    v.BindSkinStream(2);
    EXPECT_EQ(Bound().vertexBuffers[2].buffer, v.skin->buffer->buffer);
  }
}

TEST_F(MeshFile, EveryShorterCutIsRefused) {
  VertexBlockRecord block;
  block.skin = SkinRecord{.records = 3};
  block.layers = {{true, true, true}};
  block.skipped = 1;
  const FileImage whole = MeshWithOneChild(block);
  ASSERT_NE(Load(whole), nullptr);
  for (std::size_t length = 0; length < whole.Bytes().size(); ++length) {
    FileImage cut;
    cut.Raw(whole.Bytes().data(), length);
    EXPECT_EQ(Load(cut), nullptr) << length;
  }
}

TEST_F(MeshFile, SaveWritesTwoZeroWords) {
  auto mesh = std::make_shared<Mesh>();
  mesh->Save("saved.msh");
  std::ifstream in("saved.msh", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::vector<char>(8, 0));
}

}  // namespace
}  // namespace meshes_test
