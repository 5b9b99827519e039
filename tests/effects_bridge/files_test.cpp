// Effect definitions and textures read through the package set: reuse, ids, refused names, damaged
// files, texture wrappers and the texture lookup.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "bridge_fixture.h"
#include "effects/bridge/effect_files.h"
#include "effects/bridge/texture_id.h"
#include "effects/runtime/graphics/graphics.h"

namespace bridge_test {
namespace {

TEST(EffectFolder, BaseFolderEndsInOneSlash) {
  EXPECT_EQ(Torvan::EffectBaseFolder("data/effect"), "data/effect/");
  EXPECT_EQ(Torvan::EffectBaseFolder("data/effect/"), "data/effect/");
  EXPECT_EQ(Torvan::EffectBaseFolder("data\\effect\\"), "data\\effect/");
  EXPECT_EQ(Torvan::EffectBaseFolder(""), "/");
}

TEST(EffectTextureId, NamesHashInUpperCaseBesideTheThreeFixedIds) {
  EXPECT_EQ(Ov::GetTextureId(""), 0u);
  EXPECT_EQ(Ov::GetTextureId("FB"), 1u);
  EXPECT_EQ(Ov::GetTextureId("RS"), 2u);
  EXPECT_NE(Ov::GetTextureId("fb"), 1u);  // compared exactly
  EXPECT_EQ(Ov::GetTextureId("Texture/Effect/spark.png"), Ov::GetTextureId("TEXTURE/EFFECT/SPARK.PNG"));
  // FNV-1 of "A": (basis * prime) ^ 0x41.
  EXPECT_EQ(Ov::GetTextureId("a"), (0x811C9DC5u * 16777619u) ^ 0x41u);
  // Only a-z change: a CP932 pair with a trail byte in that range changes with it, other bytes do not.
  EXPECT_EQ(Ov::GetTextureId("\x83\x61"), Ov::GetTextureId("\x83\x41"));
  EXPECT_NE(Ov::GetTextureId("\xE0"), Ov::GetTextureId("\xC0"));
  // The asset writer stores the same ids.
  for (const char* name : {"", "FB", "RS", "fb", "Texture/Effect/glow.png", "\x83\x61z", "\xE0"})
    EXPECT_EQ(as::EffectTextureId(name), Ov::GetTextureId(name)) << name;
}

TEST_F(EffectBridge, TheBaseFolderGetsItsSlashAtStart) {
  for (const auto& [given, kept] : {std::pair{"data/effect", "data/effect/"},
                                    {"data/effect/", "data/effect/"},
                                    {"data/effect\\", "data/effect/"}}) {
    Start({}, given);
    EXPECT_EQ(api_->BaseFolder(), kept);
    Torvan::TerminateEffectAPI(api_);
  }
}

TEST_F(EffectBridge, ANameLoadsOnceAndIsFiledUnderEveryIdGiven) {
  Start({{"data/effect/a.eft", Drawn()}});
  EXPECT_EQ(Evaluate("torvan.effect.LoadEffect(\"a.eft\", 5)"), "true");
  const auto first = api_->EffectById(5);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Evaluate("torvan.effect.LoadEffect(\"a.eft\", 6)"), "true");
  EXPECT_EQ(api_->EffectById(6), first);
  EXPECT_EQ(api_->EffectByName("a.eft"), first);
  // Ids are bit patterns: -1 and 0xFFFFFFFF are one id.
  EXPECT_EQ(Evaluate("torvan.effect.LoadEffect(\"a.eft\", 0x80000000)"), "true");
  EXPECT_EQ(api_->EffectById(0x80000000u), first);
}

TEST_F(EffectBridge, ADefinitionLoadedWithTheAllOnesIdIsFiledByNameOnly) {
  Start({{"data/effect/a.eft", Drawn()}});
  ASSERT_EQ(RunMain("s <- torvan.graphics.CreateCommandSlot(\"fx\")"), "");
  EXPECT_EQ(Evaluate("torvan.effect.LoadEffect(\"a.eft\", 0xFFFFFFFF)"), "true");
  EXPECT_NE(api_->EffectByName("a.eft"), nullptr);
  EXPECT_EQ(api_->EffectById(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(RunMain("torvan.effect.Create(-1, torvan.Vector3(), null, s, 0, 1)"), "");
  EXPECT_TRUE(api_->Effect().groups.empty());
  // A second load under the same id files nothing either.
  EXPECT_EQ(Evaluate("torvan.effect.LoadEffect(\"a.eft\", -1)"), "true");
  EXPECT_EQ(api_->EffectById(0xFFFFFFFFu), nullptr);
}

TEST_F(EffectBridge, NamesThatLeaveTheFolderAreRefused) {
  Start({{"data/effect/sub/a.eft", Drawn()}, {"data/other.eft", Drawn()}});
  EXPECT_EQ(Evaluate("torvan.effect.LoadEffect(\"sub\\\\a.eft\", 1)"), "true");
  const char* refused[] = {"\"\"",
                           "\"../other.eft\"",
                           "\"sub/../../other.eft\"",
                           "\"..\\\\other.eft\"",
                           "\"/data/effect/sub/a.eft\"",
                           "\"\\\\server\\\\a.eft\"",
                           "\"C:sub/a.eft\"",
                           "\"c:/a.eft\"",
                           "\".\""};
  int id = 10;
  for (const char* name : refused) {
    EXPECT_EQ(Evaluate("torvan.effect.LoadEffect(" + std::string(name) + ", " + std::to_string(id) + ")"),
              "false")
        << name;
    EXPECT_EQ(api_->EffectById(id++), nullptr) << name;
  }
  // Any value is a name by its text.
  EXPECT_EQ(Evaluate("torvan.effect.LoadEffect(12, 3)"), "false");
}

TEST_F(EffectBridge, DamagedOrMissingDefinitionsAnswerFalseAndFileNothing) {
  as::Bytes wrongMagic = Drawn();
  wrongMagic[0] = 'x';
  as::Bytes cut = Drawn();
  cut.resize(cut.size() / 2);
  as::Bytes badKind = Drawn();
  badKind[as::eft::kHeaderSize + as::eft::kKind] = 40;
  Start({{"data/effect/magic.eft", wrongMagic},
         {"data/effect/cut.eft", cut},
         {"data/effect/kind.eft", badKind},
         {"data/effect/empty.eft", {}}});
  int id = 1;
  for (const char* name : {"magic.eft", "cut.eft", "kind.eft", "empty.eft", "absent.eft"}) {
    EXPECT_EQ(Evaluate("torvan.effect.LoadEffect(\"" + std::string(name) + "\", " + std::to_string(id) + ")"),
              "false")
        << name;
    EXPECT_EQ(api_->EffectById(id++), nullptr) << name;
    EXPECT_EQ(api_->EffectByName(name), nullptr) << name;
  }
}

// A wrapper whose image offset field says `offset`.
as::Bytes WrapWithOffset(const as::Bytes& image, std::uint32_t offset) {
  as::Bytes file = as::WrapEffectTexture(image);
  std::memcpy(file.data() + Torvan::kEffectTextureOffsetField, &offset, sizeof offset);
  return file;
}

TEST_F(EffectBridge, WrappedImagesOfEveryFormatLoadAndBadOffsetsFileNothing) {
  as::Rgba picture(8, 8);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) picture.Set(x, y, 0x204060FFu + x * 0x01000000u);
  const as::Bytes png = as::WritePng(picture);
  const as::Bytes wrapped = as::WrapEffectTexture(png);
  const std::uint32_t atEnd = std::uint32_t(wrapped.size()) - Torvan::kEffectTextureOffsetField;
  Start({{"data/effect/Texture/Effect/a.png", wrapped},
         {"data/effect/Texture/Effect/b.dds",
          as::WrapEffectTexture(as::WriteDds(picture, as::DdsFormat::Bc1, 1))},
         {"data/effect/Texture/Effect/c.bmp", as::WrapEffectTexture(as::WriteBmp24(picture))},
         {"data/effect/Texture/Effect/d.brbm", as::WrapEffectTexture(as::WriteBrbm32(picture, 8))},
         {"data/effect/Texture/Effect/end.png", WrapWithOffset(png, atEnd)},
         {"data/effect/Texture/Effect/far.png", WrapWithOffset(png, 0xFFFFFFF0u)},
         {"data/effect/Texture/Effect/short.png", as::Bytes(20, 0)},
         {"data/effect/Texture/Effect/junk.png", WrapWithOffset(as::Bytes(64, 7), 16)}});
  EXPECT_EQ(Evaluate("torvan.effect.LoadTexture()"), "false");
  EXPECT_EQ(api_->Stats().texturesFiled, 4u);
  for (const char* name : {"a.png", "b.dds", "c.bmp", "d.brbm"}) {
    const Halvex::CFileTexture* texture =
        api_->LookUpTexture(Ov::GetTextureId(std::string("texture/effect/") + name));
    ASSERT_NE(texture, nullptr) << name;
    ASSERT_NE(texture->texture, nullptr) << name;
    EXPECT_EQ(texture->texture->imageWidth, 8) << name;
    EXPECT_EQ(texture->samplerIndex, 1u) << name;
  }
  for (const char* name : {"end.png", "far.png", "short.png", "junk.png"})
    EXPECT_EQ(api_->LookUpTexture(Ov::GetTextureId(std::string("Texture/Effect/") + name)), nullptr) << name;
  // The palettes are the graphics' override textures.
  ASSERT_NE(Ov::sGraphics::Instance()->overrideTextures[0], nullptr);
  EXPECT_EQ(Ov::sGraphics::Instance()->overrideTextures[0], Ov::sGraphics::Instance()->overrideTextures[1]);
}

TEST_F(EffectBridge, LookupGivesTheScreenPictureForOneAndTwoAndNullForZeroAndUnknownIds) {
  Start({{"data/effect/Texture/Effect/a.png", as::WrapEffectTexture(as::WritePng(as::Rgba(4, 4)))}});
  api_->LoadTexture();
  EXPECT_EQ(api_->LookUpTexture(0), nullptr);
  const Halvex::CFileTexture* screen = api_->LookUpTexture(1);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(api_->LookUpTexture(2), screen);
  EXPECT_EQ(screen, Ov::sGraphics::Instance()->screenPicture.picture());
  EXPECT_EQ(api_->LookUpTexture(12345), nullptr);
  EXPECT_NE(api_->LookUpTexture(Ov::GetTextureId("Texture/Effect/a.png")), nullptr);
}

}  // namespace
}  // namespace bridge_test

namespace bridge_test {
namespace {

// Background animation loads call LoadEffect on the job thread while the game thread starts effects.
TEST_F(EffectBridge, DefinitionsLoadOnAnotherThreadWhileEffectsStart) {
  std::vector<vemra::pak::SourceFile> files;
  for (int i = 0; i < 16; ++i) files.push_back({"data/effect/f" + std::to_string(i) + ".eft", Drawn()});
  Start(files);
  ASSERT_EQ(RunMain("s <- torvan.graphics.CreateCommandSlot(\"fx\"); v <- torvan.Vector3()"), "");
  ASSERT_TRUE(api_->LoadEffect("f0.eft", 100));
  std::thread loader([this] {
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(api_->LoadEffect("f" + std::to_string(i) + ".eft", i + 1));
  });
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(RunMain("torvan.effect.Create(100, v, null, s, 0, 1)"), "");
    EXPECT_EQ(api_->LookUpTexture(12345), nullptr);
  }
  loader.join();
  EXPECT_EQ(api_->Effect().groups.size(), 50u);
  for (int i = 0; i < 16; ++i) EXPECT_NE(api_->EffectById(i + 1), nullptr) << i;
  EXPECT_EQ(api_->EffectById(1), api_->EffectById(100));
}

}  // namespace
}  // namespace bridge_test
