// Streaming sessions: the serving and playing rules on sessions made by hand, the messages through
// nodes over fake transports wired into a tree (a server, a spectator, a spectator of the spectator),
// forged messages, and the script rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/data_files/table_packing.h"
#include "host/files/byte_order.h"
#include "input/script/input_api.h"
#include "input/script/input_recorder_class.h"
#include "input/script/input_single.h"
#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_server_impl.h"
#include "net/nodes/network_streaming_session.h"
#include "net/nodes/node_fixture.h"
#include "net/nodes/stream_messages.h"
#include "net/support/fake_transport.h"
#include "net/support/named_cases.h"

namespace vemra::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Torvan::NetworkInputSession;
using Torvan::NetworkStreamingSession;

constexpr std::uint8_t kRequest = 9, kHeader = 10, kInput = 11, kIdle = 12;

Bytes Noise(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  // No zero bytes: the header tables hold them as strings.
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(1 + random() % 255);
  return bytes;
}

std::vector<std::uint16_t> TrackWords(const NetworkInputSession& session, int track) {
  std::vector<std::uint16_t> words(static_cast<std::size_t>(session.Recorder()->Track(track)->Count()));
  session.Recorder()->ReadTrack(track, words.data(), 0, static_cast<std::int32_t>(words.size()));
  return words;
}

Bytes Request(std::uint32_t id, std::vector<std::uint32_t> held) {
  Bytes message(Torvan::StreamRequestBytes(held.size()));
  Torvan::EncodeInputRequest(message.data(), id, held);
  return message;
}

Bytes HeaderRequest(std::uint8_t fragment) {
  Bytes message(Torvan::kStreamRequestBytes);
  Torvan::EncodeHeaderRequest(message.data(), fragment);
  return message;
}

// A StreamInput of one record per entry: (first, words).
Bytes Input(std::uint32_t id,
            const std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>>& records) {
  Bytes message(8 + records.size() * (8 + 48));
  Torvan::EncodeStreamInputPrefix(message.data(), static_cast<std::uint8_t>(records.size()), id);
  std::size_t length = 8;
  for (const auto& [first, words] : records)
    length += Torvan::AppendStreamRecord(message.data() + length, first, words);
  message.resize(length);
  return message;
}

std::vector<std::uint16_t> Counting(std::uint16_t from, std::size_t count) {
  std::vector<std::uint16_t> words(count);
  for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(from + i);
  return words;
}

class StreamingTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    Torvan::RegisterInputAPI(torvan_);
    ASSERT_EQ(Run("function started() { note(\"start\"); } function ended() { note(\"end\"); }"), "");
  }

  // A script table whose packed form is about `bytes` long (incompressible strings of 100 bytes).
  Sqrat::Object HeaderTable(std::size_t bytes, std::uint32_t seed = 1) {
    Sqrat::Table table(vm_);
    const Bytes noise = Noise(bytes, seed);
    for (std::size_t at = 0, key = 0; at < noise.size(); at += 100, ++key) {
      const std::string value(noise.begin() + static_cast<std::ptrdiff_t>(at),
                              noise.begin() + static_cast<std::ptrdiff_t>(std::min(noise.size(), at + 100)));
      table.SetValue(("k" + std::to_string(key)).c_str(), value);
    }
    return table;
  }
  Bytes Packed(const Sqrat::Object& table) {
    Bytes packed;
    Torvan::PackTableToVector(vm_, table.GetObject(), packed);
    return packed;
  }

  // An input session of `tracks` tracks started as `id`, serving the header `packed`.
  struct Served {
    Sqrat::Object recorder, devices;
    std::shared_ptr<NetworkInputSession> input = std::make_shared<NetworkInputSession>();
    std::shared_ptr<NetworkStreamingSession> session;
  };
  Served Serve(int tracks, std::uint32_t id, const Bytes& packed) {
    Served served;
    served.input->Init(tracks, false, Sqrat::Object(), vm_, served.recorder, served.devices);
    served.input->Start(id, 0);
    served.session = std::make_shared<NetworkStreamingSession>(served.input, packed);
    return served;
  }
  static Bytes Answer(const NetworkStreamingSession& session, const Bytes& request) {
    Bytes reply;
    const std::size_t length = session.Answer(*Torvan::DecodeStreamRequest(request), reply);
    reply.resize(length);
    return reply;
  }
};

// ---- the Part's cases ----

TEST_F(StreamingTest, ServingAndPlayingFollowTheProtocol) {
  const NamedCase cases[] = {
      {"a 1300-byte header goes as 512, 512 and 276 bytes",
       [] {
         const Bytes packed = Noise(1300, 2);
         const auto fragments = Torvan::BuildStreamHeaders(2, 9, packed);
         ASSERT_EQ(fragments.size(), 3u);
         const std::uint16_t offsets[] = {0, 512, 1024}, ends[] = {512, 1024, 1300};
         for (std::size_t i = 0; i < 3; ++i) {
           const auto view = Torvan::DecodeStreamHeader(fragments[i]);
           ASSERT_TRUE(view);
           EXPECT_EQ(view->index, i);
           EXPECT_EQ(view->count, 3);
           EXPECT_EQ(view->tracks, 2);
           EXPECT_EQ(view->streamId, 9u);
           EXPECT_EQ(view->offset, offsets[i]);
           EXPECT_EQ(view->end, ends[i]);
           EXPECT_EQ(view->total, 1300);
           EXPECT_EQ(fragments[i].size(), 16u + ends[i] - offsets[i]);
           EXPECT_TRUE(std::equal(view->data.begin(), view->data.end(), packed.begin() + offsets[i]));
         }
       }},
      {"a request for fragment 7 of 3 gets fragment 0, which a player holding one ignores",
       [this] {
         Served served = Serve(2, 9, Noise(1300, 3));
         const Bytes first = Answer(*served.session, HeaderRequest(0));
         EXPECT_EQ(Answer(*served.session, HeaderRequest(7)), first);
         EXPECT_EQ(Answer(*served.session, HeaderRequest(2)).size(), 16u + 276);
         NetworkStreamingSession player;
         EXPECT_FALSE(player.TakeHeader(*Torvan::DecodeStreamHeader(first), first));
         EXPECT_EQ(player.FragmentsHeld(), 1u);
         EXPECT_FALSE(player.TakeHeader(*Torvan::DecodeStreamHeader(first), first));
         EXPECT_EQ(player.FragmentsHeld(), 1u) << "fragment 0 again is not fragment 1";
         const Bytes third = Answer(*served.session, HeaderRequest(2));
         EXPECT_FALSE(player.TakeHeader(*Torvan::DecodeStreamHeader(third), third));
         EXPECT_EQ(player.FragmentsHeld(), 1u) << "only in order";
       }},
      {"words as they appear, nothing without any, StreamIdle once ended and held in full",
       [this] {
         Served served = Serve(2, 9, Noise(40, 4));
         EXPECT_TRUE(Answer(*served.session, Request(9, {0, 0})).empty());
         for (std::uint16_t w = 0; w < 3; ++w) served.input->Recorder()->PushWord(0, w);
         const Bytes input = Answer(*served.session, Request(9, {0, 0}));
         EXPECT_EQ(input, Input(9, {{0, {0, 1, 2}}, {0, {}}}));
         served.input->End();
         EXPECT_EQ(Answer(*served.session, Request(9, {1, 0})), Input(9, {{1, {1, 2}}, {0, {}}}))
             << "ended but not yet held";
         const Bytes idle = {kIdle, 0, 0, 0, 9, 0, 0, 0};
         EXPECT_EQ(Answer(*served.session, Request(9, {3, 0})), idle);
         EXPECT_EQ(Answer(*served.session, Request(8, {3, 0})), (Bytes{kIdle, 0, 0, 0, 8, 0, 0, 0}))
             << "another stream";
       }},
      {"records hold at most 24 words: 100 behind takes 5 requests",
       [this] {
         Served served = Serve(1, 9, Noise(40, 5));
         for (std::uint16_t w = 0; w < 100; ++w) served.input->Recorder()->PushWord(0, w);
         Sqrat::Object recorder, devices;
         NetworkInputSession copy;
         copy.Init(1, false, Sqrat::Object(), vm_, recorder, devices);
         int requests = 0;
         for (; copy.Recorder()->Track(0)->Count() < 100 && requests < 10; ++requests) {
           const Bytes reply = Answer(
               *served.session, Request(9, {static_cast<std::uint32_t>(copy.Recorder()->Track(0)->Count())}));
           const auto view = Torvan::DecodeStreamInput(reply);
           ASSERT_TRUE(view);
           view->ForEach([&](std::size_t, const Torvan::StreamRecord& record) {
             EXPECT_LE(record.end - record.first, 24u);
             std::vector<std::uint16_t> words;
             for (std::uint32_t i = 0; i < record.end - record.first; ++i) words.push_back(record.Word(i));
             copy.Recorder()->WriteTrack(0, words.data(), static_cast<std::int32_t>(record.first),
                                         static_cast<std::int32_t>(record.end));
           });
         }
         EXPECT_EQ(requests, 5);
         EXPECT_EQ(TrackWords(copy, 0), Counting(0, 100));
       }},
  };
  RunNamedCases(cases);
}

// ---- nodes in a tree over fake transports ----

// Routes what each node sends to its parent or to the child in the slot it names, as the receiving
// threads would deliver it.
class StreamTree {
 public:
  void Link(FakeTransport& parent, int slot, FakeTransport& child) {
    parent.peerStates.at(static_cast<std::size_t>(slot)) = 0;
    child.state = 0;
    edges_.push_back({&parent, slot, &child});
  }
  // Delivers everything sent so far; `keep` may drop a message (loss). Returns how many went.
  int Deliver(const std::function<bool(const FakeTransport::Sent&)>& keep = {}) {
    int delivered = 0;
    for (bool any = true; any;) {
      any = false;
      for (const Edge& edge : edges_) {
        for (FakeTransport* from : {edge.parent, edge.child}) {
          std::deque<FakeTransport::Sent> sent = std::move(from->sent);
          from->sent.clear();
          for (auto& message : sent) {
            any = true;
            if (keep && !keep(message)) continue;
            const auto size = static_cast<std::uint32_t>(message.bytes.size());
            for (const Edge& route : edges_) {
              if (message.to == FakeTransport::kToParent && route.child == from) {
                route.parent->callback->OnReceiveFromPeer(route.slot, message.bytes.data(), size);
                ++delivered;
              } else if (message.to == route.slot && route.parent == from) {
                route.child->callback->OnReceiveFromServer(message.bytes.data(), size);
                ++delivered;
              }
            }
          }
        }
      }
    }
    return delivered;
  }

 private:
  struct Edge {
    FakeTransport* parent;
    int slot;
    FakeTransport* child;
  };
  std::vector<Edge> edges_;
};

class StreamNodesTest : public StreamingTest {
 protected:
  void SetUp() override {
    StreamingTest::SetUp();
    server_ = std::make_shared<Torvan::NetworkServerImpl>();
    spectator_ = std::make_shared<Torvan::NetworkClientImpl>();
    relayed_ = std::make_shared<Torvan::NetworkClientImpl>();
    ASSERT_TRUE(server_->Init(&serverTransport_, 0, 3));
    ASSERT_TRUE(spectator_->Init(&spectatorTransport_, 0, 2));
    ASSERT_TRUE(relayed_->Init(&relayedTransport_, 0, 0));
    tree_.Link(serverTransport_, 1, spectatorTransport_);
    tree_.Link(spectatorTransport_, 0, relayedTransport_);
  }
  // A one-player session on the server whose recorder carries `header` and `words` words.
  std::shared_ptr<NetworkInputSession> Game(const Sqrat::Object& header, int words) {
    server_->BeginSyncInput(Sqrat::Object(), 1, false);
    auto session = server_->CurrentSession();
    session->Recorder()->SetUserdata(header);
    for (int i = 0; i < words; ++i) session->Recorder()->PushWord(0, static_cast<std::uint16_t>(1000 + i));
    return session;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      Frame();
      tree_.Deliver();
    }
  }
  static std::shared_ptr<NetworkInputSession> Played(Torvan::NetworkNode& node) {
    const auto session = node.Streaming().Session();
    return session ? session->InputSession() : nullptr;
  }
  void FromParent(Torvan::NetworkClientImpl& node, const Bytes& bytes) {
    node.OnReceiveFromServer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  // A spectator whose play session is complete: stream `id` of `tracks` tracks, header {k0 = ...}.
  void StartPlaying(Torvan::NetworkClientImpl& node, std::uint32_t id, std::uint8_t tracks) {
    node.Streaming().BeginPlay(Root("started"), Root("ended"));
    for (const Bytes& fragment : Torvan::BuildStreamHeaders(tracks, id, Packed(HeaderTable(700, id))))
      FromParent(node, fragment);
    Frame();
    ASSERT_TRUE(Played(node));
  }

  FakeTransport serverTransport_, spectatorTransport_, relayedTransport_;
  std::shared_ptr<Torvan::NetworkServerImpl> server_;
  std::shared_ptr<Torvan::NetworkClientImpl> spectator_, relayed_;
  StreamTree tree_;
};

TEST_F(StreamNodesTest, ASpectatorAndItsOwnSpectatorReplayTheGameAndEndWithIt) {
  const Sqrat::Object header = HeaderTable(1300);
  const auto game = Game(header, 100);
  ASSERT_TRUE(server_->Streaming().Begin());
  spectator_->Streaming().BeginPlay(Root("started"), Root("ended"));
  relayed_->Streaming().BeginPlay(Root("started"), Root("ended"));
  // Every 4th frame a request; three header fragments, then the words, at most 24 a request.
  Frames(3);
  EXPECT_FALSE(Played(*spectator_));
  Frames(60);
  const auto played = Played(*spectator_), relayed = Played(*relayed_);
  ASSERT_TRUE(played);
  ASSERT_TRUE(relayed);
  EXPECT_EQ(TakeLog(), "start|start|");
  for (const auto& session : {played, relayed}) {
    EXPECT_EQ(session->Id(), game->Id());
    EXPECT_EQ(TrackWords(*session, 0), TrackWords(*game, 0));
    EXPECT_EQ(Packed(session->Recorder()->GetUserdata()), Packed(header)) << "the header table arrived";
  }
  // The node's script objects are the play session's.
  Sqrat::RootTable(vm_).SetValue("relayed", relayed_->Recorder()).SetValue("devices", relayed_->Device());
  EXPECT_EQ(Text("::relayed instanceof torvan.InputRecorder && ::relayed.userdata.k0.len() == 100"), "true");
  EXPECT_EQ(Text("::devices.len()"), "1");
  // More words follow as the game goes on; then EndStreaming ends it for both.
  for (int i = 0; i < 30; ++i) game->Recorder()->PushWord(0, static_cast<std::uint16_t>(i));
  server_->Streaming().End();
  Frames(40);
  EXPECT_EQ(TrackWords(*relayed, 0), TrackWords(*game, 0));
  EXPECT_EQ(TakeLog(), "end|end|");
  EXPECT_TRUE(played->Recorder()->Track(0)->Ended());
  EXPECT_FALSE(spectator_->Streaming().Requesting());
  EXPECT_FALSE(relayed_->Streaming().Requesting());
}

TEST_F(StreamNodesTest, StreamingPlayKeepsTwoFramesInHandAndCatchesUpSixteenAtATime) {
  struct Case {
    std::uint32_t buffered;
    int trues;
  };
  for (const Case c : {Case{40, 16}, Case{3, 1}, Case{17, 15}, Case{0, 0}}) {
    EXPECT_FALSE(spectator_->Streaming().Play()) << "before the header";
    StartPlaying(*spectator_, 5, 2);
    FromParent(*spectator_, Input(5, {{0, Counting(0, 24)}, {0, Counting(0, 24)}}));
    FromParent(*spectator_, Input(5, {{24, Counting(24, 24)}, {24, Counting(24, 24)}}));
    // The devices replay all but `buffered` words of both tracks.
    for (std::uint32_t i = c.buffered; i < 48; ++i)
      for (int track = 0; track < 2; ++track) Played(*spectator_)->PlayerDevice(track)->Update();
    int trues = 0;
    while (spectator_->Streaming().Play()) ++trues;
    EXPECT_EQ(trues, c.trues) << c.buffered;
    spectator_ = std::make_shared<Torvan::NetworkClientImpl>();
    ASSERT_TRUE(spectator_->Init(&spectatorTransport_, 0, 2));
  }
}

TEST_F(StreamNodesTest, ASecondPlayIgnoresTheHeadersOfTheFinishedStream) {
  StartPlaying(*spectator_, 5, 1);
  spectator_->Streaming().BeginPlay(Root("started"), Root("ended"));
  const auto session = spectator_->Streaming().Session();
  EXPECT_EQ(session->EndedStreamId(), 5u);
  const Bytes packed = Packed(HeaderTable(300));
  FromParent(*spectator_, Torvan::BuildStreamHeaders(1, 5, packed)[0]);
  EXPECT_EQ(session->FragmentsHeld(), 0u);
  FromParent(*spectator_, Torvan::BuildStreamHeaders(1, 6, packed)[0]);
  Frame();
  EXPECT_EQ(Played(*spectator_)->Id(), 6u);
  // Its own children asking for the old stream are told it is over.
  spectator_->OnReceiveFromPeer(0, Request(5, {0}).data(), 16);
  const auto idle = spectatorTransport_.Take(kIdle);
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(Brel::LoadU32(idle[0].bytes.data() + 4), 5u);
}

TEST_F(StreamNodesTest, AnIdleForAnotherStreamStopsTheRequestsButEndsNothing) {
  StartPlaying(*spectator_, 5, 1);
  EXPECT_EQ(TakeLog(), "start|");
  FromParent(*spectator_, {kIdle, 0, 0, 0, 4, 0, 0, 0});
  EXPECT_FALSE(spectator_->Streaming().Requesting());
  Frames(2);
  EXPECT_FALSE(Played(*spectator_)->Recorder()->Track(0)->Ended());
  EXPECT_EQ(TakeLog(), "");
  FromParent(*spectator_, {kIdle, 0, 0, 0, 5, 0, 0, 0});
  Frames(2);
  EXPECT_EQ(TakeLog(), "") << "no request slot left to end";
}

TEST_F(StreamNodesTest, BeginStreamingNeedsASessionAndAHeaderThatFitsTheU16Fields) {
  EXPECT_FALSE(server_->Streaming().Begin());
  EXPECT_FALSE(server_->Streaming().Session());
  Game(HeaderTable(200), 0);
  ASSERT_TRUE(server_->Streaming().Begin());
  const auto serving = server_->Streaming().Session();
  Game(HeaderTable(70000), 0);
  EXPECT_GT(Packed(server_->CurrentSession()->Recorder()->GetUserdata()).size(), 65535u);
  EXPECT_FALSE(server_->Streaming().Begin());
  EXPECT_EQ(server_->Streaming().Session(), serving) << "nothing changed";
  // A header that is no table answers nothing.
  Game(Sqrat::Object(), 5);
  EXPECT_TRUE(server_->Streaming().Begin());
  server_->OnReceiveFromPeer(1, HeaderRequest(0).data(), 12);
  EXPECT_TRUE(serverTransport_.sent.empty());
  // The serving session keeps the session BeginSyncInput replaced: spectators finish it.
  Game(HeaderTable(200), 3);
  ASSERT_TRUE(server_->Streaming().Begin());
  const auto kept = server_->Streaming().Session();
  server_->BeginSyncInput(Sqrat::Object(), 1, false);
  EXPECT_TRUE(kept->InputSession()->Recorder()->Track(0)->Ended());
  server_->OnReceiveFromPeer(1, Request(kept->StreamId(), {3}).data(), 16);
  EXPECT_EQ(serverTransport_.Take(kIdle).size(), 1u);
}

// ---- forged messages ----

TEST_F(StreamNodesTest, ForgedStreamMessagesChangeNothing) {
  // A spectator holding 10 words of each of two tracks of stream 5.
  StartPlaying(*spectator_, 5, 2);
  FromParent(*spectator_, Input(5, {{0, Counting(0, 10)}, {0, Counting(0, 10)}}));
  const auto played = Played(*spectator_);
  ASSERT_EQ(played->Recorder()->Track(1)->Count(), 10);
  const auto withRecordEnd = [](std::uint32_t first, std::uint32_t end, std::size_t wordBytes) {
    Bytes message = {kInput, 2, 0, 0, 5, 0, 0, 0};
    for (int track = 0; track < 2; ++track) {
      Bytes record(8 + wordBytes, 0x11);
      Brel::StoreU32(record.data(), first);
      Brel::StoreU32(record.data() + 4, end);
      message.insert(message.end(), record.begin(), record.end());
    }
    return message;
  };
  Bytes trailing = Input(5, {{10, {1}}, {10, {1}}});
  trailing.push_back(0);
  const Bytes inputs[] = {
      Input(5, {{10, {1, 2}}}),                    // one record for two tracks
      Input(5, {{10, {1}}, {10, {1}}, {10, {}}}),  // three
      withRecordEnd(10, 0xFFFFFFFF, 8),            // a window reaching the recorder's limit
      withRecordEnd(12, 10, 0),                    // first after end
      withRecordEnd(10, 35, 50),                   // 25 words
      withRecordEnd(10, 30, 8),                    // 20 words claimed, 4 carried
      trailing,
  };
  for (const Bytes& input : inputs) {
    FromParent(*spectator_, input);
    EXPECT_EQ(played->Recorder()->Track(0)->Count(), 10);
    EXPECT_EQ(played->Recorder()->Track(1)->Count(), 10);
  }

  // Headers: a play session holding fragment 0 of a 1300-byte header.
  spectator_->Streaming().BeginPlay(Root("started"), Root("ended"));
  const auto fragments = Torvan::BuildStreamHeaders(2, 7, Noise(1300, 6));
  FromParent(*spectator_, fragments[0]);
  const auto forged = [&fragments](std::size_t at, std::uint16_t value) {
    Bytes message = fragments[1];
    if (at == 1 || at == 8 || at == 9)
      message[at] = static_cast<std::uint8_t>(value);
    else
      Brel::StoreU16(message.data() + at, value);
    return message;
  };
  const Bytes headers[] = {
      forged(14, 1400),                                         // another total
      forged(14, 0),                                            // a total of 0 (65,536 wrapped)
      forged(9, 4),                                             // another count
      forged(1, 3),                                             // other tracks
      forged(1, 0),                                             // no track
      forged(10, 500),                                          // offset not at 512 x index
      forged(12, 1100),                                         // end not at offset + 512
      forged(8, 3),                                             // index beyond the count
      Bytes(fragments[1].begin(), fragments[1].begin() + 116),  // shorter than its offsets say
  };
  for (const Bytes& header : headers) {
    FromParent(*spectator_, header);
    EXPECT_EQ(spectator_->Streaming().Session()->FragmentsHeld(), 1u);
  }
  FromParent(*spectator_, fragments[1]);
  EXPECT_EQ(spectator_->Streaming().Session()->FragmentsHeld(), 2u) << "the true fragment is taken";

  // Requests the server cannot answer without reading past them, and an idle of the wrong size.
  Game(HeaderTable(200), 40);
  ASSERT_TRUE(server_->Streaming().Begin());
  const std::uint32_t id = server_->CurrentSession()->Id();
  Bytes longHeaderRequest = HeaderRequest(0);
  longHeaderRequest.resize(16);
  Bytes shortRequest = Request(id, {0});
  shortRequest.pop_back();
  for (const Bytes& request : {longHeaderRequest, Request(id, {0, 0}), Request(id, {}), shortRequest}) {
    server_->OnReceiveFromPeer(0, request.data(), static_cast<std::uint32_t>(request.size()));
    EXPECT_TRUE(serverTransport_.sent.empty()) << request.size();
  }
  server_->OnReceiveFromPeer(0, Request(id, {0}).data(), 16);
  EXPECT_EQ(serverTransport_.Take(kInput).size(), 1u) << "the sound request is answered";
  ASSERT_TRUE(spectator_->Streaming().Requesting());
  FromParent(*spectator_, {kIdle, 0, 0, 0, 7, 0, 0, 0, 0});
  EXPECT_TRUE(spectator_->Streaming().Requesting());
  // Requests from the parent, and stream messages from a child, are not for this node.
  FromParent(*spectator_, Request(id, {0}));
  spectator_->OnReceiveFromPeer(0, fragments[1].data(), static_cast<std::uint32_t>(fragments[1].size()));
  EXPECT_TRUE(spectatorTransport_.sent.empty());
  EXPECT_EQ(spectator_->Streaming().Session()->FragmentsHeld(), 2u);
}

TEST_F(StreamNodesTest, AHeaderThatDoesNotUnpackIsAskedForAgain) {
  spectator_->Streaming().BeginPlay(Root("started"), Root("ended"));
  Bytes packed = Packed(HeaderTable(300));
  packed.back() ^= 0xFF;
  for (const Bytes& fragment : Torvan::BuildStreamHeaders(1, 3, packed)) FromParent(*spectator_, fragment);
  Frame();
  EXPECT_FALSE(Played(*spectator_));
  EXPECT_EQ(spectator_->Streaming().Session()->FragmentsHeld(), 0u);
  EXPECT_EQ(TakeLog(), "");
}

// ---- the script rows ----

TEST_F(StreamingTest, ScriptRowsReachTheNode) {
  ASSERT_EQ(Run("::server <- torvan.NetworkServer(); ::client <- torvan.NetworkClient();"), "");
  EXPECT_EQ(Text("::server.BeginStreaming()"), "false");
  EXPECT_EQ(Text("::client.BeginStreaming()"), "false");
  EXPECT_EQ(Text("::client.StreamingPlay()"), "false");
  EXPECT_EQ(Run("::server.EndStreaming(); ::client.EndStreaming();"), "");
  EXPECT_NE(Run("::server.BeginStreamingPlay(null, null)"), "") << "a server plays no stream";
  EXPECT_NE(Run("::client.BeginStreamingPlay(null)"), "");
  EXPECT_EQ(Run("::server.Init(0, 1); ::client.Init(0, 1);"), "");
  ASSERT_EQ(Run("::server.BeginSyncInput(null, 1, false); ::server.recorder.userdata = { game = 1 };"), "");
  EXPECT_EQ(Text("::server.BeginStreaming()"), "true");
  EXPECT_EQ(Text("::client.BeginStreamingPlay(started, function() { note(\"over\"); })"), "true");
  EXPECT_EQ(Text("::client.StreamingPlay()"), "false");
  ASSERT_EQ(Run("::client = null; ::server = null;"), "");
}

TEST_F(StreamingTest, AScriptSpectatorPlaysTheServersStreamOverLoopback) {
  // The server plays alone and streams; each side notes what its device replays.
  ASSERT_EQ(
      Run("::server <- torvan.NetworkServer(); ::server.Init(0, 1);"
          "::spectator <- torvan.NetworkClient(); ::spectator.Init(0, 0);"
          "::pad <- torvan.InputSingle(); ::server.BeginSyncInput(::pad, 1, false);"
          "::server.recorder.userdata = { game = \"loop\" }; ::update <- 0; ::seen <- \"\"; ::played <- \"\";"
          "::frames <- 0;"
          "function step() {"
          "  ::update++; ::pad.x = ::update % 3 - 1; ::pad.b2 = (::update / 4) % 2;"
          "  while (::server.SyncInput()) { ::server.device[0].Update();"
          "    ::seen += ::server.device[0].x + \",\" + ::server.device[0].b2 + \";\"; }"
          "  while (::spectator.StreamingPlay()) { ::spectator.device[0].Update(); ::frames++;"
          "    ::played += ::spectator.device[0].x + \",\" + ::spectator.device[0].b2 + \";\"; }"
          "}"),
      "");
  EXPECT_EQ(Text("::server.BeginStreaming()"), "true");
  ASSERT_EQ(Run("::spectator.Connect(\"127.0.0.1\", " + std::to_string(PortOf("server")) + ", null)"), "");
  ASSERT_TRUE(FramesUntil([&] { return Text("::spectator.GetConnectState()") == "0"; }));
  ASSERT_EQ(Run("::spectator.BeginStreamingPlay(started, ended)"), "");
  EXPECT_TRUE(FramesUntil([&] {
    EXPECT_EQ(Run("step()"), "");
    return Text("::frames >= 60") == "true";
  }));
  EXPECT_EQ(Text("::spectator.recorder.userdata.game"), "loop");
  const std::string seen = Text("::seen"), played = Text("::played");
  ASSERT_GE(seen.size(), played.size());
  EXPECT_EQ(seen.substr(0, played.size()), played);
  EXPECT_NE(played.find("-1,"), std::string::npos);
  ASSERT_EQ(Run("::server.EndStreaming()"), "");
  EXPECT_TRUE(FramesUntil([&] { return TakeLog() == "end|"; }));
  ASSERT_EQ(Run("::spectator = null; ::server = null;"), "");
}

}  // namespace
}  // namespace vemra::test
