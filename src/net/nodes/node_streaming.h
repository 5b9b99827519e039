#pragma once
// Torvan::NodeStreaming: a node's streaming (network_streaming_session.h): its streaming session field,
// the request slot of a playing client, the stream-start and stream-end callbacks, and the pacing of
// StreamingPlay. A node serves or plays one session at a time; BeginStreaming and BeginStreamingPlay
// replace it.
//
// Threads: the operations, the request slot (every 4th frame) and the slots that complete a header or
// end a stream run on the game thread; requests from children and the stream from the parent arrive on
// the receiving thread, which takes a copy of the session field under the lock. Replies are built in a
// buffer of the receiving thread's own.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include <sqrat.h>

#include "host/threads/engine_signals.h"
#include "net/nodes/network_streaming_session.h"

namespace Torvan {

class NetworkNode;

class NodeStreaming {
 public:
  // Frames of the request slot between two requests.
  static constexpr int kRequestFrames = 4;
  // Most frames one update of StreamingPlay advances.
  static constexpr std::uint32_t kMostSkip = 16;

  explicit NodeStreaming(NetworkNode& node) : node_(node) {}
  ~NodeStreaming();
  NodeStreaming(const NodeStreaming&) = delete;
  NodeStreaming& operator=(const NodeStreaming&) = delete;

  // BeginStreaming: serves the node's current input session. False without one, or when its header
  // packs to more than 65,535 bytes (nothing changes then).
  bool Begin();
  // EndStreaming: ends every track of the session's input session.
  void End();
  // BeginStreamingPlay: plays the parent's stream from now on; always true.
  bool BeginPlay(const Sqrat::Object& onStart, const Sqrat::Object& onEnd);
  // StreamingPlay: whether the script advances one more frame in this update.
  bool Play();

  // Receiving thread: a StreamRequest from the child in `slot`; StreamHeader, StreamInput and
  // StreamIdle from the parent. Other types are left alone.
  void ServeRequest(int slot, std::span<const std::uint8_t> payload);
  void TakeFromParent(std::span<const std::uint8_t> payload);

  std::shared_ptr<NetworkStreamingSession> Session() const;
  bool Requesting() const;

 private:
  void Replace(std::shared_ptr<NetworkStreamingSession> session);
  // Game thread.
  void SendRequest();
  void CompleteHeader(const std::shared_ptr<NetworkStreamingSession>& session);
  void Finish(std::uint32_t streamId);

  NetworkNode& node_;
  mutable std::mutex lock_;  // guards session_ and requests_
  std::shared_ptr<NetworkStreamingSession> session_;
  Brel::SignalConnection requests_;
  Sqrat::Object onStart_;
  Sqrat::Object onEnd_;
  std::uint32_t skip_ = 0;
  std::vector<std::uint8_t> request_;  // game thread
  std::vector<std::uint8_t> reply_;    // receiving thread
};

}  // namespace Torvan
