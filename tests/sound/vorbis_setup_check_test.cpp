#include "sound/vorbis_setup_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ogg_header_bits.h"
#include "sound/ogg.h"
#include "sound/ogg_header_scan.h"
#include "sound_fixture.h"

namespace Brel {
namespace {

using vemra::soundgen::EncodeOgg;
using vemra::soundgen::MakeTone;
using vemra::testing::Bytes;
using vemra::testing::DebugLines;
using vemra::testing::PacketBits;
using vemra::testing::ReadOggHeaders;
using vemra::testing::SetOggHeaderBits;

TEST(VorbisSetupCheckTest, EncoderFilesOfEveryKindPassAndOpen) {
  struct Case {
    std::uint16_t channels;
    std::uint32_t rate;
    float quality;
  };
  // (More than two channels would do as well, but libvorbisenc leaks a block setting them up.)
  const Case cases[] = {{1, 8000, -0.1f}, {1, 22050, 0.0f}, {2, 22050, 0.0f},
                        {2, 44100, 0.4f}, {1, 44100, 0.7f}, {2, 48000, 1.0f}};
  vemra::testing::SoundFiles files;
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.channels) + " channels at " + std::to_string(c.rate);
    const Bytes file = EncodeOgg(MakeTone(3000, c.channels, c.rate), c.channels, c.rate, c.quality);
    ASSERT_FALSE(file.empty()) << what;
    const auto headers = ReadOggHeaders(file);
    EXPECT_EQ(ReadVorbisChannels(headers[0].data(), headers[0].size()), c.channels) << what;
    const VorbisSetup setup = ReadVorbisSetup(headers[2].data(), headers[2].size(), c.channels);
    EXPECT_EQ(setup.fault, "") << what;
    EXPECT_FALSE(setup.codebooks.empty() || setup.residues.empty() || setup.modeBits.empty()) << what;
    EXPECT_EQ(CheckOggVorbisHeaders(file.data(), file.size()), "") << what;
    Ogg ogg;
    EXPECT_TRUE(ogg.Open(files.Write("kind.ogg", file).c_str(), nullptr)) << what;
  }
}

// Each damage is a few bits of one header packet of a valid stereo file, the page checksums made good.
TEST(VorbisSetupCheckTest, DamagedHeadersAreRefusedWithTheirReason) {
  const Bytes file = EncodeOgg(MakeTone(3000, 2, 44100), 2, 44100);
  const auto headers = ReadOggHeaders(file);
  const VorbisSetup setup = ReadVorbisSetup(headers[2].data(), headers[2].size(), 2);
  ASSERT_EQ(setup.fault, "");
  const VorbisSetup::Residue& residue = setup.residues[0];
  const std::uint64_t classbook = setup.codebooks[residue.classbook].bit;
  const std::uint64_t mapping = setup.mappingBits[0];
  const std::uint64_t mode = setup.modeBits[0];
  // The encoder's stereo mapping: one submap, one coupling step (1 bit per channel number).
  ASSERT_EQ(PacketBits(headers[2], mapping + 16, 2), 2u);
  const std::uint32_t magnitude = PacketBits(headers[2], mapping + 26, 1);

  struct Damage {
    const char* what;
    int packet;
    std::uint64_t at;
    unsigned bits;
    std::uint32_t value;
    std::string reason;
  };
  const Damage damages[] = {
      {"no channels", 0, 11 * 8, 8, 0, "the identification header breaks the rules"},
      {"a long block shorter than the short one", 0, 28 * 8 + 4, 4, 6, "identification header"},
      {"a broken codebook sync", 2, setup.codebooks[1].bit, 8, 0, "codebook 1 has no sync pattern"},
      {"a classbook of no dimensions", 2, classbook + 24, 16, 0,
       "residue 0: its classbook has no dimensions"},
      {"a classbook too small for its words", 2, classbook + 24, 16, 200,
       "fewer entries than classification words"},
      {"a floor of type 2", 2, setup.floorBits[0], 16, 2, "floor 0 has type 2"},
      {"a residue of type 3", 2, residue.bit, 16, 3, "residue 0 has type 3"},
      {"a classbook past the count", 2, residue.bit + 16 + 72 + 6, 8, 255, "residue 0 names codebook 255 of"},
      {"a mapping of type 1", 2, mapping, 16, 1, "mapping 0 has type 1"},
      {"a channel coupled with itself", 2, mapping + 27, 1, magnitude, "mapping 0 couples channels"},
      {"a mode with a window type", 2, mode + 1, 16, 1, "mode 0 has a window or transform type"},
      {"a mode naming mapping 63", 2, mode + 33, 8, 63, "mode 0 names mapping 63"},
      {"no framing bit", 2, setup.modeBits.back() + 41, 1, 0, "no framing bit"},
  };
  vemra::testing::SoundFiles files;
  for (const Damage& d : damages) {
    Bytes damaged = file;
    SetOggHeaderBits(damaged, d.packet, d.at, d.bits, d.value);
    const std::string reason = CheckOggVorbisHeaders(damaged.data(), damaged.size());
    EXPECT_NE(reason.find(d.reason), std::string::npos) << d.what << ": " << reason;
    DebugLines lines;
    Ogg ogg;
    EXPECT_FALSE(ogg.Open(files.Write("damaged.ogg", damaged).c_str(), nullptr)) << d.what;
    EXPECT_NE(lines.Text().find("refused: " + reason), std::string::npos) << d.what << ": " << lines.Text();
  }
}

TEST(VorbisSetupCheckTest, AnUnfinishedCodebookIsRefused) {
  const Bytes damaged = vemra::testing::WithUnfinishedCodebook(EncodeOgg(MakeTone(3000, 2, 44100), 2, 44100));
  const std::string reason = CheckOggVorbisHeaders(damaged.data(), damaged.size());
  EXPECT_TRUE(reason.find("codebook 0 leaves codewords unassigned") != std::string::npos ||
              reason.find("codebook 0 has more codewords than its lengths allow") != std::string::npos)
      << reason;
}

TEST(VorbisSetupCheckTest, EveryLinkOfAChainedFileIsChecked) {
  const Bytes first = EncodeOgg(MakeTone(3000, 2, 44100), 2, 44100);
  const Bytes second = EncodeOgg(MakeTone(3000, 1, 22050), 1, 22050);
  vemra::testing::SoundFiles files;
  for (const bool damaged : {false, true}) {
    Bytes chained = first;
    const Bytes link =
        vemra::testing::WithSerial(damaged ? vemra::testing::WithUnfinishedCodebook(second) : second, 4660);
    chained.insert(chained.end(), link.begin(), link.end());
    const std::string reason = CheckOggVorbisHeaders(chained.data(), chained.size());
    EXPECT_EQ(reason.rfind("stream 4660: codebook 0 ", 0) == 0, damaged) << reason;
    Ogg ogg;
    EXPECT_EQ(ogg.Open(files.Write("chained.ogg", chained).c_str(), nullptr), !damaged);
  }
}

TEST(VorbisSetupCheckTest, CutHeadersAreNeverReadPastTheirEnd) {
  const Bytes file = EncodeOgg(MakeTone(3000, 1, 22050), 1, 22050);
  const auto headers = ReadOggHeaders(file);
  // A setup header cut anywhere is refused as one that ends early, never read past its end.
  for (std::size_t size = 0; size < headers[2].size(); size += 1 + size / 3) {
    const Bytes cut(headers[2].begin(), headers[2].begin() + static_cast<std::ptrdiff_t>(size));
    const VorbisSetup setup = ReadVorbisSetup(cut.data(), cut.size(), 1);
    EXPECT_FALSE(setup.fault.empty()) << size;
  }
  // A file that ends inside its headers can never be decoded: nothing to refuse there.
  const Bytes firstPages(file.begin(), file.begin() + 200);
  EXPECT_EQ(CheckOggVorbisHeaders(firstPages.data(), firstPages.size()), "");
}

}  // namespace
}  // namespace Brel
