#pragma once
// Torvan::ScriptMessages: the script tables that the scripts of two linked nodes send each other as
// ScriptMessage framework messages, and their acknowledgements (ScriptAck). One per node; the target or
// source of a message is a child slot or kParent.
//
// Sends (game thread):
//   plain          sequence 0, sent once, never acknowledged
//   synchronous    waits on the game thread (1 ms steps): first transmission after 128 ms, then every
//                  128 ms, 17 at most; true when the peer acknowledged
//   asynchronous   sent from the frame update on frames 1, 9, ..., 257; callback(true) on the frame after
//                  the acknowledgement, callback(false) on frame 257; each send completes once
// Every sequenced send takes the next value of a counter that skips 0 and starts at a random value.
// Pending acknowledgements are keyed by (link, sequence), so a peer completes only what was sent to it.
//
// Receiving (transport's receiving thread): a message with a sequence is acknowledged at once; one whose
// sequence the link received in the last 4,096 ms is a duplicate and is not delivered again. Delivery
// is posted to the game thread, where ReceiveFromChild(childIndex, table) or ReceiveFromParent(table)
// runs with the `torvan` table as `this` on a new table unpacked from the message. A link holds at most
// kMaxPendingDeliveries undelivered messages (more are dropped unacknowledged, so the sender repeats
// them) and remembers at most kMaxRecentSequences sequences (the oldest forgotten first).
//
// Script errors of the callbacks, also "wrong number of parameters" for a callback that does not take
// what it is given, are reported and stop at their slot. Posted slots hold the node weakly: a node gone
// ends its sends and deliveries without calling the scripts.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include <sqrat.h>

namespace Torvan {

class NetworkNode;
class NetworkLink;

// What a node's script messages have done so far; for reports and tests.
struct ScriptMessageCounts {
  std::uint64_t transmitted = 0;   // ScriptMessages handed to the transport, repeats included
  std::uint64_t acknowledged = 0;  // sequenced sends completed with the peer's acknowledgement
  std::uint64_t delivered = 0;     // messages handed to a receive callback
  std::uint64_t duplicates = 0;    // messages acknowledged again and not delivered
  std::uint64_t refused = 0;       // messages dropped because their link had too many undelivered
};

class ScriptMessages {
 public:
  // The link to the parent; child links are their slot numbers.
  static constexpr int kParent = -1;
  // A script's child index that names no slot.
  static constexpr int kNoChild = -2;

  static constexpr std::uint32_t kSyncResendMs = 128;
  static constexpr int kSyncTransmissions = 17;
  static constexpr int kAsyncResendFrames = 8;
  static constexpr int kAsyncLastFrame = 257;
  static constexpr std::uint32_t kRecentSequenceMs = 4096;
  static constexpr std::size_t kMaxRecentSequences = 1024;
  static constexpr int kMaxPendingDeliveries = 256;
  // Milliseconds of a wrapping u32 clock.
  using MillisecondClock = std::function<std::uint32_t()>;

  explicit ScriptMessages(NetworkNode& node);
  // Releases the callbacks of unfinished sends through ReleaseSqratObjectHook.
  ~ScriptMessages();
  ScriptMessages(const ScriptMessages&) = delete;
  ScriptMessages& operator=(const ScriptMessages&) = delete;

  // The slot a script's child index names (kNoChild outside the slots a node can have).
  static int ChildSlot(SQInteger childIndex);

  // Game thread. `to` is a child slot (kNoChild included) or kParent; `name` is the script method, for
  // the debug line about a message beyond the transport's payload limit. A value that is not a table
  // sends nothing: Send and SendAsync do nothing, SendSync answers false.
  void Send(int to, const Sqrat::Object& table, const char* name);
  bool SendSync(int to, const Sqrat::Object& table, const char* name);
  void SendAsync(int to, const Sqrat::Object& table, const Sqrat::Object& callback, const char* name);

  // Receiving thread: a ScriptMessage or ScriptAck from the link `from` (a child slot or kParent);
  // payloads of other types, and those of a refused length, are ignored.
  void Receive(int from, NetworkLink& link, std::span<const std::uint8_t> payload);

  ScriptMessageCounts Counts() const;
  // The unfinished sequenced sends.
  std::size_t PendingCount() const;
  // The messages from `from` posted but not yet delivered.
  int WaitingDeliveries(int from) const;

  // For tests: the clock of the synchronous wait and of the recent sequences, and the step the wait
  // takes between two looks at its flag (1 ms of sleep).
  void SetClock(MillisecondClock clock, std::function<void()> waitStep);
  // The counter's value; the next sequenced send takes the one after it.
  void SetSequenceCounter(std::uint32_t value) { sequence_ = value; }

 private:
  struct AsyncSend;
  using PendingKey = std::pair<int, std::uint32_t>;

  std::uint32_t NextSequence();
  // The message for `table` in buffer_: its length, 0 when the value is not a table.
  std::uint32_t Build(const Sqrat::Object& table, std::uint32_t sequence, const char* name);
  void Transmit(int to, const std::uint8_t* message, std::uint32_t size);
  void ResendStep(const std::shared_ptr<AsyncSend>& send);
  // Game thread: removes the send's pending entry and calls its script callback.
  void Complete(PendingKey key, bool acknowledged);
  void Acknowledge(int from, std::uint32_t sequence);
  void Deliver(int from, const std::vector<std::uint8_t>& packed);
  std::atomic<int>* Waiting(int from);
  const std::atomic<int>* Waiting(int from) const;

  NetworkNode& node_;
  MillisecondClock clock_;
  std::function<void()> waitStep_;
  std::uint32_t sequence_;
  std::vector<std::uint8_t> buffer_;
  mutable std::mutex pendingLock_;
  // What runs when the acknowledgement of (link, sequence) arrives (receiving thread, lock held).
  std::map<PendingKey, std::function<void()>> pending_;
  // The script callbacks of the asynchronous sends (game thread only).
  std::map<PendingKey, Sqrat::Object> asyncCallbacks_;
  // Undelivered messages of the parent (index 0) and each child slot.
  std::array<std::atomic<int>, 257> waiting_{};
  std::atomic<std::uint64_t> transmitted_{0}, acknowledged_{0}, delivered_{0}, duplicates_{0}, refused_{0};
};

}  // namespace Torvan
