#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../effects_runtime/captured_outputs.h"
#include "effect_files.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/particle/eft_particle.h"
#include "effects/kinds/trail/trail_kinds.h"
#include "effects/kinds/geometry/geometry_kinds.h"
#include "effects/kinds/screen/screen_kinds.h"
#include "effects/kinds/spark/spark_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

class DefinitionFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Ov::RegisterEffectKinds();
    Ov::RegisterParticleKind();
    Ov::RegisterTrailKinds();
    Ov::RegisterScreenKinds();
    Ov::RegisterSparkKinds();
  }

  static bool Load(Ov::cEftResChain& chain, const as::Bytes& file) {
    return chain.load(file.data(), file.size());
  }
};

as::EffectDefinition ThreeElements() {
  as::EffectDefinition definition;
  definition.elements.push_back(as::EffectElement(Ov::kEftParticle).Set<std::int16_t>(eft::kFadeIn, 7));
  definition.elements.push_back(as::EffectElement(Ov::kEftRing));
  definition.elements.push_back(as::EffectElement(Ov::kEftZanplu).Set<std::uint32_t>(eft::kFlags, 1));
  definition.textureNames = {"Texture/Effect/a.dds", "B"};
  return definition;
}

TEST_F(DefinitionFile, EmptyFileIs37BytesAndLoadsNoBlocks) {
  const as::Bytes file = as::WriteEffectDefinition({});
  ASSERT_EQ(file.size(), 37u);
  Ov::cEftResChain chain;
  ASSERT_TRUE(Load(chain, file));
  ASSERT_NE(chain.header, nullptr);
  EXPECT_EQ(chain.header->elementCount, 0);
  EXPECT_FLOAT_EQ(chain.header->scale, 1.0f);
  EXPECT_TRUE(chain.params.empty());
  EXPECT_TRUE(chain.textureNames.empty());
}

TEST_F(DefinitionFile, ElementsBecomeBlocksOfTheirKindWithNamesInOrder) {
  as::EffectDefinition definition = ThreeElements();
  definition.header.Set<std::uint8_t>(eft::kHueShift, 9).Set<std::uint32_t>(eft::kCameraMask, 6);
  Ov::cEftResChain chain;
  ASSERT_TRUE(Load(chain, as::WriteEffectDefinition(definition)));
  EXPECT_EQ(chain.header->hueShift, 9);
  EXPECT_EQ(chain.header->cameraMask, 6u);
  ASSERT_EQ(chain.params.size(), 3u);
  EXPECT_EQ(chain.params[0]->kind, Ov::kEftParticle);
  EXPECT_EQ(chain.params[0]->size, 472);
  EXPECT_EQ(chain.params[0]->fadeIn, 7);
  EXPECT_EQ(chain.params[0]->keep, 0);  // the particle kind's own defaults
  EXPECT_EQ(Ov::EmitPart(*chain.params[0]).intervalMax, 4);
  EXPECT_EQ(chain.params[1]->kind, Ov::kEftRing);
  EXPECT_EQ(chain.params[2]->flags & Ov::kEftDisabled, Ov::kEftDisabled);
  EXPECT_FLOAT_EQ(chain.params[2]->slots[2].factorC, 0.2f);
  EXPECT_EQ((std::vector<std::string_view>{"Texture/Effect/a.dds", "B"}),
            std::vector<std::string_view>(chain.textureNames.begin(), chain.textureNames.end()));
}

// The writer and the reader keep their defaults apart (the tool reaches no engine library): a
// default element must read back field for field as the reader's own default block.
TEST_F(DefinitionFile, WriterDefaultsMatchTheKindDefaults) {
  Ov::RegisterGeometryKinds();
  for (std::uint8_t kind = 1; kind < Ov::kEftKindCount; ++kind) {
    const Ov::cEftKindInfo* info = Ov::EffectKind(kind);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->defaults, as::EffectElement(kind).bytes()) << Ov::kEftKindNames[kind];
  }
}

TEST_F(DefinitionFile, ShortElementsKeepKindDefaults) {
  struct Case {
    std::uint16_t size;
    std::uint16_t sizeField;  // what the block's size field holds afterwards
  };
  // 170 ends inside the common header (fadeOut and later keep their defaults); 1 and 2 cover only
  // part of the size field, and the kind is still read from the byte after it.
  for (const Case& c : {Case{300, 300}, Case{170, 170}, Case{2, 2}, Case{1, (472 & 0xFF00) | 1}}) {
    as::FieldBlock element = as::EffectElement(Ov::kEftParticle);
    element.Set<std::int16_t>(eft::kFadeIn, 3).Set<std::int16_t>(eft::kFadeOut, 4);
    element.Set<std::uint8_t>(eft::kIntervalMin, 5).Set<std::uint16_t>(eft::kSize, c.size);
    as::EffectDefinition definition;
    definition.elements = {element};
    as::Bytes file = as::WriteEffectDefinition(definition);
    // The reader takes the size field and the kind byte whole, then moves on by the size: after a
    // size of 1 the second size byte (0) is read as the name count, after 2 the kind byte (1), which
    // the 0 after it ends as an empty name.
    if (c.size == 1) file.insert(file.end() - 1, {0, Ov::kEftParticle});
    if (c.size == 2) file.insert(file.end() - 1, {Ov::kEftParticle, 0});
    Ov::cEftResChain chain;
    ASSERT_TRUE(Load(chain, file)) << c.size;
    ASSERT_EQ(chain.params.size(), 1u);
    const Ov::cEftParam& block = *chain.params[0];
    EXPECT_EQ(block.size, c.sizeField) << c.size;
    EXPECT_EQ(block.kind, Ov::kEftParticle);
    EXPECT_EQ(block.fadeIn, c.size > 166 ? 3 : 0) << c.size;
    EXPECT_EQ(block.fadeOut, c.size > 170 ? 4 : 20) << c.size;
    EXPECT_EQ(Ov::EmitPart(block).intervalMin, c.size > 227 ? 5 : 4) << c.size;
  }
}

TEST_F(DefinitionFile, BrokenFilesAreRefusedAndLeaveNothing) {
  const as::Bytes good = as::WriteEffectDefinition(ThreeElements());
  auto changed = [&](auto change) {
    as::Bytes file = good;
    change(file);
    return file;
  };
  const std::size_t second = eft::kHeaderSize + 472;  // where the second element starts
  const struct {
    const char* what;
    as::Bytes file;
  } cases[] = {
      {"magic", changed([](as::Bytes& f) { f[3] = 40; })},
      {"other magic", changed([](as::Bytes& f) { f[0] = 'E'; })},
      {"size 0", changed([&](as::Bytes& f) { f[second] = 0, f[second + 1] = 0; })},
      {"larger than the block", changed([&](as::Bytes& f) { f[second] = 389 & 0xFF, f[second + 1] = 1; })},
      {"larger than the file",
       changed([&](as::Bytes& f) { f[eft::kHeaderSize + 1] = 0xF0, f[second + 2] = 1; })},
      {"kind 0", changed([&](as::Bytes& f) { f[second + 2] = 0; })},
      {"kind 13", changed([&](as::Bytes& f) { f[second + 2] = 13; })},
      {"name without NUL", changed([](as::Bytes& f) { f.back() = 'x'; })},
      {"more elements than written", changed([](as::Bytes& f) { f[eft::kElementCount] = 4; })},
      {"more names than written", changed([&](as::Bytes& f) { f[f.size() - 24] = 3; })},
  };
  for (const auto& c : cases) {
    Ov::cEftResChain chain;
    ASSERT_TRUE(Load(chain, good));
    EXPECT_FALSE(Load(chain, c.file)) << c.what;
    EXPECT_EQ(chain.header, nullptr) << c.what;
    EXPECT_TRUE(chain.params.empty()) << c.what;
    EXPECT_TRUE(chain.textureNames.empty()) << c.what;
  }
  for (std::size_t length = 0; length < good.size(); ++length) {
    Ov::cEftResChain chain;
    EXPECT_FALSE(chain.load(good.data(), length)) << length;
  }
}

TEST_F(DefinitionFile, CountsThatWouldDivideByZeroAreClampedAndReported) {
  as::FieldBlock element = as::EffectElement(Ov::kEftSpark);
  element.Set<std::uint8_t>(eft::kIntervalMin, 0).Set<std::uint8_t>(eft::kIntervalMax, 0);
  element.Set<std::uint8_t>(eft::Slot(1) + eft::kColumns, 0).Set<std::uint8_t>(eft::Slot(2) + eft::kRows, 0);
  as::EffectDefinition definition;
  definition.elements = {element, as::EffectElement(Ov::kEftBlur).Set<std::uint8_t>(eft::kIntervalMin, 0)};
  effects_test::Outputs outputs;
  Ov::cEftResChain chain;
  ASSERT_TRUE(Load(chain, as::WriteEffectDefinition(definition)));
  const Ov::cEftParam& spark = *chain.params[0];
  EXPECT_EQ(Ov::EmitPart(spark).intervalMin, 1);
  EXPECT_EQ(Ov::EmitPart(spark).intervalMax, 1);
  EXPECT_EQ(spark.slots[1].columns, 1);
  EXPECT_EQ(spark.slots[2].rows, 1);
  EXPECT_EQ(spark.slots[0].columns, 4);
  // A kind without an emitter part keeps its byte 227 as it is: it is that kind's own field.
  EXPECT_EQ(chain.params[1]->field<std::uint8_t>(227), 0);
  const std::vector<std::string> lines = outputs.debug();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("SPARK slot1.columns 0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[3].find("intervalMax"), std::string::npos) << lines[3];
}

}  // namespace
