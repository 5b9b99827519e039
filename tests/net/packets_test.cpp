// The wire image of every packet, byte for byte, and what decoding refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "net/transport/packets.h"
#include "net/transport/session_id.h"

namespace {

using namespace Brel::Net;

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

std::string Zeros(int bytes) { return std::string(2 * bytes, '0'); }

constexpr Endpoint kA = MakeEndpoint(10, 1, 2, 3, 0x1234);
constexpr Endpoint kB = MakeEndpoint(192, 168, 0, 9, 80);
const std::string kImageA =
    "0200"
    "1234"
    "0a010203" +
    Zeros(20);
const std::string kImageB =
    "0200"
    "0050"
    "c0a80009" +
    Zeros(20);
const std::string kDefaultImage = "0200" + Zeros(26);
constexpr std::uint32_t kToken = 0x11223344;
constexpr std::uint32_t kStamp = 0xaabbccdd;
constexpr std::uint32_t kValue = 0x01020304;
const SessionId kSession = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const std::string kSessionHex = "000102030405060708090a0b0c0d0e0f";
const std::vector<std::uint8_t> kChunk = {0xab, 0xcd};
const FragmentHeader kFragment = FragmentAt(2, 0);
const std::string kFragmentHex =
    "0000"
    "0200"
    "0200"
    "00"
    "01"
    "abcd";

TEST(Packets, EveryTypeHasTheLayoutOfTheWire) {
  struct Case {
    const char* name;
    std::function<std::size_t(std::uint8_t*)> encode;
    std::string hex;
  };
  const Case cases[] = {
      {"StatusReply",
       [](auto* out) {
         return Encode(StatusReply{kToken, kStamp}, out);
       },
       "00000000"
       "44332211"
       "ddccbbaa"},
      {"PingReply",
       [](auto* out) {
         return Encode(PingReply{7, kToken, kStamp}, out);
       },
       "01070000"
       "44332211"
       "ddccbbaa"},
      {"RelayRequest",
       [](auto* out) {
         return Encode(EndpointNotice{kRelayRequest, kA}, out);
       },
       "02000000" + kImageA},
      {"RelayNotice",
       [](auto* out) {
         return Encode(EndpointNotice{kRelayNotice, kB}, out);
       },
       "03000000" + kImageB},
      {"Punch", [](auto* out) { return EncodePunch(out); }, "04"},
      {"Ping",
       [](auto* out) {
         return Encode(Ping{kToken, kStamp}, out);
       },
       "05000000"
       "44332211"
       "ddccbbaa"},
      {"Status",
       [](auto* out) {
         return Encode(Status{3, kToken, 5, 9, kStamp}, out);
       },
       "06030000"
       "44332211"
       "05000000"
       "09000000"
       "ddccbbaa"},
      {"PeerCheck",
       [](auto* out) {
         return Encode(PeerCheck{1, kA}, out);
       },
       "07010000" + kImageA},
      {"Join",
       [](auto* out) {
         return Encode(Join{kSession, kToken}, out);
       },
       "08" + kSessionHex +
           "000000"
           "44332211"},
      {"JoinData",
       [](auto* out) {
         return Encode(JoinData{kSession, kToken, kValue, kFragment, kChunk}, out);
       },
       "09" + kSessionHex +
           "000000"
           "44332211"
           "04030201" +
           kFragmentHex},
      {"AcceptData",
       [](auto* out) {
         return Encode(AcceptData{2, kToken, kA, kValue, kFragment, kChunk}, out);
       },
       "0b020000"
       "44332211" +
           kImageA + "04030201" + kFragmentHex},
      {"RejectData",
       [](auto* out) {
         return Encode(RejectData{kValue, kFragment, kChunk}, out);
       },
       "0c000000"
       "04030201" +
           kFragmentHex},
      {"Redirect",
       [](auto* out) {
         return Encode(Redirect{1, kA, {kB}}, out);
       },
       "0d000000"
       "01000000" +
           kImageA + kImageB + kDefaultImage + kDefaultImage + kDefaultImage},
      {"KickNotice",
       [](auto* out) {
         return Encode(KickNotice{kToken, 1}, out);
       },
       "0f000000"
       "44332211"
       "01000000"},
      {"LeaveNotice",
       [](auto* out) {
         return Encode(LeaveNotice{kToken, 4}, out);
       },
       "10000000"
       "44332211"
       "04000000"},
      {"ServerData", [](auto* out) { return EncodeServerData(out, kChunk); }, "12abcd"},
      {"PeerData", [](auto* out) { return EncodePeerData(out, 5, kChunk); }, "1305abcd"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(200, 0xee);
    const std::size_t size = c.encode(out.data());
    EXPECT_EQ(Hex({out.data(), size}), c.hex) << c.name;
  }
}

TEST(Packets, DecodingGivesBackWhatWasEncoded) {
  std::uint8_t out[200];
  const auto status = DecodeStatus({out, Encode(Status{3, kToken, 5, 9, kStamp}, out)});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->slot, 3);
  EXPECT_EQ(status->subtreeFreeSlots, 9u);
  EXPECT_EQ(status->stamp, kStamp);

  const auto accept =
      DecodeAcceptData({out, Encode(AcceptData{2, kToken, kA, kValue, kFragment, kChunk}, out)});
  ASSERT_TRUE(accept);
  EXPECT_EQ(accept->peer, kA);
  EXPECT_EQ(accept->fragment, kFragment);
  EXPECT_EQ(std::vector(accept->chunk.begin(), accept->chunk.end()), kChunk);

  const auto redirect = DecodeRedirect({out, Encode(Redirect{2, kA, {kB, kA}}, out)});
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->count, 2u);
  EXPECT_EQ(redirect->candidates[1], kA);

  const auto join = DecodeJoinData({out, Encode(JoinData{kSession, kToken, kValue, kFragment, kChunk}, out)});
  ASSERT_TRUE(join);
  EXPECT_EQ(join->session, kSession);
  EXPECT_EQ(join->value, kValue);
}

TEST(Packets, DecodingRefusesWrongLengthsAndFamilies) {
  std::uint8_t out[200];
  std::size_t size = Encode(Ping{kToken, kStamp}, out);
  EXPECT_FALSE(DecodePing({out, size - 1}));
  EXPECT_FALSE(DecodePing({out, size + 1}));

  // A chunk longer or shorter than end - offset says.
  size = Encode(RejectData{kValue, kFragment, kChunk}, out);
  EXPECT_TRUE(DecodeRejectData({out, size}));
  EXPECT_FALSE(DecodeRejectData({out, size - 1}));
  EXPECT_FALSE(DecodeRejectData({out, size + 1}));
  EXPECT_FALSE(DecodeRejectData({out, 15}));
  // An end before the offset wraps as unsigned and matches no length.
  FragmentHeader backwards = kFragment;
  backwards.offset = 3;
  backwards.end = 1;
  size = Encode(RejectData{kValue, backwards, {}}, out);
  EXPECT_FALSE(DecodeRejectData({out, size}));

  // Family 23 (IPv6) is never produced and never taken.
  size = Encode(PeerCheck{0, kA}, out);
  out[4] = 23;
  EXPECT_FALSE(DecodePeerCheck({out, size}));
  size = Encode(Redirect{1, kA, {kB}}, out);
  out[36] = 23;
  EXPECT_FALSE(DecodeRedirect({out, size}));
  out[36] = 2;
  out[64] = 23;  // the second image is not listed, so it is not read
  EXPECT_TRUE(DecodeRedirect({out, size}));
}

TEST(SessionId, NamespaceWithoutANameAndVersion5WithOne) {
  EXPECT_EQ(MakeSessionId(nullptr), kSessionNamespace);
  const SessionId named = MakeSessionId("match");
  EXPECT_NE(named, kSessionNamespace);
  EXPECT_EQ(named, MakeSessionId(std::string_view("match")));
  EXPECT_NE(named, MakeSessionId("match2"));
  EXPECT_EQ(named[6] >> 4, 5);       // version 5
  EXPECT_EQ(named[8] & 0xc0, 0x80);  // RFC 4122 variant
}

TEST(EndpointImage, RoundTripsAndRefusesOtherFamilies) {
  std::uint8_t image[kEndpointImageSize];
  WriteEndpointImage(image, kB);
  EXPECT_EQ(Hex(image), kImageB);
  EXPECT_EQ(ReadEndpointImage(image), kB);
  image[0] = 10;
  EXPECT_FALSE(ReadEndpointImage(image));
}

TEST(EndpointImage, AnswerableEndpoints) {
  const Endpoint remote = MakeEndpoint(10, 0, 0, 5, 4000);
  const Endpoint local = MakeEndpoint(127, 0, 0, 1, 4000);
  EXPECT_TRUE(IsAnswerableEndpoint(MakeEndpoint(10, 0, 0, 6, 1), remote));
  EXPECT_FALSE(IsAnswerableEndpoint(MakeEndpoint(10, 0, 0, 6, 0), remote));
  EXPECT_FALSE(IsAnswerableEndpoint(MakeEndpoint(0, 0, 0, 0, 9), remote));
  EXPECT_FALSE(IsAnswerableEndpoint(MakeEndpoint(255, 255, 255, 255, 9), remote));
  EXPECT_FALSE(IsAnswerableEndpoint(MakeEndpoint(224, 0, 0, 1, 9), remote));
  EXPECT_FALSE(IsAnswerableEndpoint(MakeEndpoint(239, 255, 255, 250, 9), remote));
  EXPECT_FALSE(IsAnswerableEndpoint(MakeEndpoint(127, 0, 0, 1, 9), remote));
  EXPECT_TRUE(IsAnswerableEndpoint(MakeEndpoint(127, 0, 0, 1, 9), local));
}

}  // namespace
