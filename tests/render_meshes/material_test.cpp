// Material files of every layout, saving, and texture resolution through a package.

#include "support/render/recording_module.h"
#include "support/render/file_bytes_builder.h"
#include "support/host/file_fixtures.h"
#include "host/package/package_set.h"
#include "image_files.h"
#include "render/mesh/material.h"

namespace meshes_test {
namespace {

using Brel::Material;

FileImage Colors64() {
  FileImage image;
  for (int i = 0; i < 16; ++i) image.F32(float(i) / 16);
  return image;
}

TEST(MaterialFile, EveryVersionLayout) {
  struct Case {
    std::uint32_t version;
    FileImage body;
    std::array<std::string, 5> names;
    std::array<float, 4> firstColor;
    std::array<std::uint32_t, 3> values;
    std::uint32_t lastValue;
  };
  FileImage v11, v13, v14, v17, v18, v30;
  v11.Zeros(8).String("only");
  v13.Zeros(8).String("a").String("b").String("c").String("d");
  for (int i = 0; i < 4; ++i) v13.U8(0x10).U8(0x20).U8(0x30).U8(0xFF);
  v14.Zeros(8).String("a").String("b").String("c").String("d").Append(Colors64());
  v17.Zeros(8).String("a").String("b").String("c").String("d").String("e").Append(Colors64());
  v17.U32(1).U32(2).U32(3).U32(4);
  v18.String("a")
      .String("b")
      .String("")
      .String("d")
      .String("e")
      .Append(Colors64())
      .U32(5)
      .U32(6)
      .U32(7)
      .U32(8);
  v30 = v18;
  const float k = 1.0f / 255.0f;
  Case cases[] = {
      {11, v11, {"", "only", "", "", ""}, {0, 0, 0, 0}, {0, 0, 0}, 0},
      {13, v13, {"a", "b", "c", "d", ""}, {0x30 * k, 0x20 * k, 0x10 * k, 1}, {0, 0, 0}, 0},
      {14, v14, {"a", "b", "c", "d", ""}, {0, 1.0f / 16, 2.0f / 16, 3.0f / 16}, {0, 0, 0}, 0},
      {17, v17, {"a", "b", "c", "d", "e"}, {0, 1.0f / 16, 2.0f / 16, 3.0f / 16}, {1, 2, 3}, 4},
      {18, v18, {"a", "b", "", "d", "e"}, {0, 1.0f / 16, 2.0f / 16, 3.0f / 16}, {5, 6, 7}, 8},
      {30, v30, {"a", "b", "", "d", "e"}, {0, 1.0f / 16, 2.0f / 16, 3.0f / 16}, {5, 6, 7}, 8},
  };
  TempWorkingFolder folder;
  for (const Case& c : cases) {
    FileImage file;
    file.U32(c.version).Append(c.body);
    folder.Write("m.mat", file.Bytes());
    Material material;
    ASSERT_TRUE(material.Load("m.mat")) << c.version;
    EXPECT_EQ(material.names, c.names) << c.version;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(material.colors[i], c.firstColor[i]) << c.version;
    EXPECT_EQ(material.values, c.values) << c.version;
    EXPECT_EQ(material.lastValue, c.lastValue) << c.version;
    // Cut anywhere, the file loads nothing.
    for (std::size_t length = 4; length < file.Bytes().size(); ++length) {
      FileImage cut;
      cut.Raw(file.Bytes().data(), length);
      folder.Write("cut.mat", cut.Bytes());
      Material partial;
      EXPECT_FALSE(partial.Load("cut.mat")) << c.version << " cut at " << length;
      EXPECT_EQ(partial.names, (std::array<std::string, 5>{})) << c.version;
    }
  }
  Material missing;
  EXPECT_FALSE(missing.Load("none.mat"));
}

TEST(MaterialFile, SaveWritesTheCurrentLayoutThatLoadsBack) {
  TempWorkingFolder folder;
  Material material;
  material.names = {"one", "two", "", "four", "five"};
  for (int i = 0; i < 16; ++i) material.colors[i] = float(i) * 0.25f;
  material.values = {7, 8, 9};
  material.lastValue = 10;
  material.Save("saved.mat");
  Material loaded;
  ASSERT_TRUE(loaded.Load("saved.mat"));
  EXPECT_EQ(loaded.names, material.names);
  EXPECT_EQ(loaded.colors, material.colors);
  EXPECT_EQ(loaded.values, material.values);
  EXPECT_EQ(loaded.lastValue, 10u);
  material.Save("no such folder/x.mat");  // nothing is written, nothing fails
}

class MaterialTextures : public render_test::RecordingModuleTest {};

// Name 2 exists only as a PNG (after the DDS attempt fails), name 1 as DDS and BMP (DDS wins), name 4
// under no extension; every file comes from a package.
TEST_F(MaterialTextures, ResolveTriesDdsThenPngThenBmpInThePackage) {
  namespace assets = vemra::assets;
  assets::Rgba picture(4, 2);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) picture.Set(x, y, 0x204080FF);
  assets::Rgba wide(8, 4);
  TempWorkingFolder folder;
  const std::string package = folder.Write(
      "test.pak",
      vemra::testing::BuildImage({{"tex\\second.png", assets::WritePng(picture)},
                                  {"tex\\first.dds", assets::WriteDds(wide, assets::DdsFormat::Bc1, 1)},
                                  {"tex\\first.bmp", assets::WriteBmp24(picture)}}));
  Brel::PackageSet set;
  const Brel::PackageKey key = vemra::testing::TestKey().PublicKey();
  ASSERT_TRUE(set.AddPackage(package.c_str(), &key));
  set.SetCurrent();
  Material material;
  material.names = {"tex/first", "tex/second", "", "tex/missing", ""};
  material.ResolveTextures(nullptr);
  ASSERT_NE(material.GetTexture0(), nullptr);
  EXPECT_EQ(material.GetTexture0()->width, 4);
  ASSERT_NE(material.GetTexture2(), nullptr);
  EXPECT_EQ(material.GetTexture2()->width, 8);
  EXPECT_EQ(material.GetTexture2()->texture->Desc().format, vemra::gpu::Format::BC1_UNorm);
  EXPECT_EQ(material.GetTexture1(), nullptr);
  EXPECT_EQ(material.GetTexture3(), nullptr);

  // A folder goes in front of each name.
  Material inFolder;
  inFolder.names = {"", "second", "", "", ""};
  inFolder.ResolveTextures("tex/");
  EXPECT_EQ(inFolder.GetTexture0(), material.GetTexture0());
}

}  // namespace
}  // namespace meshes_test
