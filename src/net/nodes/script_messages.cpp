#include "net/nodes/script_messages.h"

#include <algorithm>
#include <random>
#include <string>

#include "host/data_files/table_packing.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callback.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/threads/engine_signals.h"
#include "net/nodes/framework_messages.h"
#include "net/nodes/network_link.h"
#include "net/nodes/network_node.h"
#include "net/tables/peer_table.h"
#include "platform/services/debug_output.h"
#include "platform/system/clock.h"
#include "platform/system/sleep.h"

namespace Torvan {

namespace {

constexpr const char* kWrongParameterCount = "wrong number of parameters";
// Child slots a node can have (the script API allows 255 children).
constexpr int kMostChildSlots = 255;

// Calls a stored callback with `arguments` arguments and the `torvan` table as `this`, as the engine's
// own signatures call it: a closure declaring another number of parameters is not called and raises
// "wrong number of parameters". Script errors have been reported and stop here. Whether it was called.
bool CallWithArguments(HSQUIRRELVM vm, const Sqrat::Object& callback, SQUnsignedInteger arguments,
                       const PushScriptArguments& push) {
  const SQInteger top = sq_gettop(vm);
  callback.Push(vm);
  SQUnsignedInteger parameters = 0, freeVariables = 0;
  const bool known = SQ_SUCCEEDED(sq_getclosureinfo(vm, -1, &parameters, &freeVariables));
  sq_settop(vm, top);
  if (known && parameters != arguments + 1) {
    ScriptHost::ReportScriptError(kWrongParameterCount);
    return false;
  }
  try {
    CallScriptClosure(vm, callback.GetObject(), GetTorvanTable(), push);
  } catch (const ScriptError&) {
  }
  return true;
}

bool Callable(const Sqrat::Object& callback) {
  return callback.GetType() == OT_CLOSURE && ScriptCallbacksLive();
}

}  // namespace

// An asynchronous send while it runs: the resend slot and the pending entry share it.
struct ScriptMessages::AsyncSend {
  PendingKey key;
  std::vector<std::uint8_t> message;
  int firings = 0;  // game thread
  // Set by whichever completion comes first; the other then does nothing.
  std::atomic<bool> finished{false};
  Brel::SignalConnection resend;
};

ScriptMessages::ScriptMessages(NetworkNode& node)
    : node_(node),
      clock_(vemra::platform::TickCountMs),
      waitStep_([] { vemra::platform::SleepMs(1); }),
      // Sequences of an earlier run of the same peer must not read as duplicates.
      sequence_(std::random_device()()) {}

ScriptMessages::~ScriptMessages() {
  for (auto& [key, callback] : asyncCallbacks_) ReleaseSqratObjectHook(callback);
}

int ScriptMessages::ChildSlot(SQInteger childIndex) {
  return childIndex >= 0 && childIndex < kMostChildSlots ? static_cast<int>(childIndex) : kNoChild;
}

void ScriptMessages::SetClock(MillisecondClock clock, std::function<void()> waitStep) {
  clock_ = std::move(clock);
  waitStep_ = std::move(waitStep);
}

std::uint32_t ScriptMessages::NextSequence() {
  if (++sequence_ == 0) sequence_ = 1;
  return sequence_;
}

std::uint32_t ScriptMessages::Build(const Sqrat::Object& table, std::uint32_t sequence, const char* name) {
  if (table.GetType() != OT_TABLE) return 0;
  if (buffer_.empty()) buffer_.resize(kMessageBufferBytes);
  const std::uint32_t packed =
      PackTableToBuffer(table.GetVM(), table.GetObject(), buffer_.data() + kScriptMessageHeaderBytes,
                        static_cast<std::uint32_t>(kMessageBufferBytes - kScriptMessageHeaderBytes));
  if (packed == 0) return 0;
  EncodeScriptMessageHeader(buffer_.data(), sequence);
  const auto size = static_cast<std::uint32_t>(kScriptMessageHeaderBytes + packed);
  // The transport drops it; the script learns only from the missing answer, so say why once.
  if (size > kMaxMessageBytes)
    vemra::platform::WriteDebugOutput("network: " + std::string(name) + ": a message of " +
                                      std::to_string(size) + " bytes is larger than the transport sends (" +
                                      std::to_string(kMaxMessageBytes) + ")\n");
  return size;
}

void ScriptMessages::Transmit(int to, const std::uint8_t* message, std::uint32_t size) {
  Brel::IUDP* transport = node_.Transport();
  if (!transport) return;
  transmitted_.fetch_add(1, std::memory_order_relaxed);
  if (to == kParent)
    transport->SendToServer(message, size);
  else
    transport->SendTo(to, message, size);
}

void ScriptMessages::Send(int to, const Sqrat::Object& table, const char* name) {
  Brel::IUDP* transport = node_.Transport();
  if (!transport || (to != kParent && transport->GetPeerState(to) != 0)) return;
  if (const std::uint32_t size = Build(table, 0, name)) Transmit(to, buffer_.data(), size);
}

bool ScriptMessages::SendSync(int to, const Sqrat::Object& table, const char* name) {
  const std::uint32_t sequence = NextSequence();
  const std::uint32_t size = Build(table, sequence, name);
  if (size == 0) return false;
  std::atomic<bool> acknowledged{false};
  const PendingKey key{to, sequence};
  {
    std::lock_guard hold(pendingLock_);
    pending_[key] = [&acknowledged] { acknowledged.store(true, std::memory_order_release); };
  }
  // The first transmission waits a resend interval too: a peer that answers at once still takes 128 ms.
  std::uint32_t noted = clock_();
  int transmissions = 0;
  while (!acknowledged.load(std::memory_order_acquire)) {
    const std::uint32_t now = clock_();
    if (vemra::platform::ElapsedMs(noted, now) > kSyncResendMs) {
      noted = now;
      Transmit(to, buffer_.data(), size);
      if (++transmissions == kSyncTransmissions) break;
    } else {
      waitStep_();
    }
  }
  {
    std::lock_guard hold(pendingLock_);
    pending_.erase(key);
  }
  const bool result = acknowledged.load(std::memory_order_acquire);
  if (result) acknowledged_.fetch_add(1, std::memory_order_relaxed);
  return result;
}

void ScriptMessages::SendAsync(int to, const Sqrat::Object& table, const Sqrat::Object& callback,
                               const char* name) {
  const std::uint32_t sequence = NextSequence();
  const std::uint32_t size = Build(table, sequence, name);
  if (size == 0) return;
  auto send = std::make_shared<AsyncSend>();
  send->key = {to, sequence};
  send->message.assign(buffer_.begin(), buffer_.begin() + size);
  asyncCallbacks_[send->key] = callback;
  const std::weak_ptr<NetworkNode> weakNode = node_.weak_from_this();
  send->resend = Brel::ConnectSelfEnding(UpdateSignal, [weakNode, send](const Brel::SignalConnection& self) {
    const std::shared_ptr<NetworkNode> node = weakNode.lock();
    if (!node || send->finished.load(std::memory_order_acquire)) {
      self.disconnect();
      return;
    }
    node->Messages().ResendStep(send);
    if (send->finished.load(std::memory_order_acquire)) self.disconnect();
  });
  std::lock_guard hold(pendingLock_);
  // Runs on the receiving thread with the lock held: it only stops the resends and posts the success.
  pending_[send->key] = [weakNode, send] {
    if (send->finished.exchange(true, std::memory_order_acq_rel)) return;
    send->resend.disconnect();
    Brel::ConnectOneShot(UpdateSignal, [weakNode, key = send->key] {
      if (const std::shared_ptr<NetworkNode> node = weakNode.lock()) node->Messages().Complete(key, true);
    });
  };
}

void ScriptMessages::ResendStep(const std::shared_ptr<AsyncSend>& send) {
  if (send->firings % kAsyncResendFrames == 0)
    Transmit(send->key.first, send->message.data(), static_cast<std::uint32_t>(send->message.size()));
  if (++send->firings < kAsyncLastFrame) return;
  // An acknowledgement racing this last frame completes nothing more.
  if (!send->finished.exchange(true, std::memory_order_acq_rel)) Complete(send->key, false);
}

void ScriptMessages::Complete(PendingKey key, bool acknowledged) {
  {
    std::lock_guard hold(pendingLock_);
    pending_.erase(key);
  }
  const auto found = asyncCallbacks_.find(key);
  if (found == asyncCallbacks_.end()) return;
  const Sqrat::Object callback = std::move(found->second);
  asyncCallbacks_.erase(found);
  if (acknowledged) acknowledged_.fetch_add(1, std::memory_order_relaxed);
  if (!Callable(callback)) return;
  CallWithArguments(GetMainVM(), callback, 1, [acknowledged](HSQUIRRELVM vm) {
    sq_pushbool(vm, acknowledged ? SQTrue : SQFalse);
    return SQInteger{1};
  });
}

// ---- receiving ----

std::atomic<int>* ScriptMessages::Waiting(int from) {
  const int index = from + 1;
  return index >= 0 && index < static_cast<int>(waiting_.size()) ? &waiting_[static_cast<std::size_t>(index)]
                                                                 : nullptr;
}

const std::atomic<int>* ScriptMessages::Waiting(int from) const {
  return const_cast<ScriptMessages*>(this)->Waiting(from);
}

int ScriptMessages::WaitingDeliveries(int from) const {
  const std::atomic<int>* waiting = Waiting(from);
  return waiting ? waiting->load(std::memory_order_relaxed) : 0;
}

void ScriptMessages::Receive(int from, NetworkLink& link, std::span<const std::uint8_t> payload) {
  if (payload.empty()) return;
  if (payload[0] == static_cast<std::uint8_t>(FrameworkMessage::kScriptAck)) {
    if (const std::optional<std::uint32_t> sequence = DecodeScriptAck(payload)) Acknowledge(from, *sequence);
    return;
  }
  const std::optional<ScriptMessageView> message = DecodeScriptMessage(payload);
  std::atomic<int>* waiting = Waiting(from);
  if (!message || !waiting) return;
  const bool full = waiting->load(std::memory_order_relaxed) >= kMaxPendingDeliveries;
  if (message->sequence != 0) {
    enum class Verdict { kNew, kDuplicate, kRefused };
    const std::uint32_t now = clock_();
    const std::uint32_t sequence = message->sequence;
    const Verdict verdict = link.WithRecentSequences([&](std::map<std::uint32_t, std::uint32_t>& recent) {
      if (recent.contains(sequence)) return Verdict::kDuplicate;
      // Not acknowledged: the sender repeats it once the frame has caught up.
      if (full) return Verdict::kRefused;
      std::erase_if(recent, [now](const auto& entry) {
        return vemra::platform::ElapsedMs(entry.second, now) > kRecentSequenceMs;
      });
      if (recent.size() >= kMaxRecentSequences)
        recent.erase(std::max_element(recent.begin(), recent.end(), [now](const auto& a, const auto& b) {
          return vemra::platform::ElapsedMs(a.second, now) < vemra::platform::ElapsedMs(b.second, now);
        }));
      recent.emplace(sequence, now);
      return Verdict::kNew;
    });
    if (verdict == Verdict::kRefused) {
      refused_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    std::uint8_t ack[kScriptAckBytes];
    EncodeScriptAck(ack, sequence);
    if (Brel::IUDP* transport = node_.Transport()) {
      if (from == kParent)
        transport->SendToServer(ack, kScriptAckBytes);
      else
        transport->SendTo(from, ack, kScriptAckBytes);
    }
    if (verdict == Verdict::kDuplicate) {
      duplicates_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  } else if (full) {
    refused_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  waiting->fetch_add(1, std::memory_order_relaxed);
  Brel::ConnectOneShot(UpdateSignal,
                       [weakNode = node_.weak_from_this(), from,
                        packed = std::vector<std::uint8_t>(message->table.begin(), message->table.end())] {
                         if (const std::shared_ptr<NetworkNode> node = weakNode.lock())
                           node->Messages().Deliver(from, packed);
                       });
}

void ScriptMessages::Acknowledge(int from, std::uint32_t sequence) {
  std::lock_guard hold(pendingLock_);
  if (const auto found = pending_.find({from, sequence}); found != pending_.end()) found->second();
}

void ScriptMessages::Deliver(int from, const std::vector<std::uint8_t>& packed) {
  Waiting(from)->fetch_sub(1, std::memory_order_relaxed);
  const Sqrat::Object callback =
      from == kParent ? node_.callbacks.ReceiveFromParent : node_.callbacks.ReceiveFromChild;
  if (!Callable(callback)) return;
  HSQUIRRELVM vm = GetMainVM();
  const Sqrat::Table table(vm);
  UnpackPeerTable(vm, table.GetObject(), packed.data(), static_cast<std::uint32_t>(packed.size()));
  const bool called = from == kParent
                          ? CallWithArguments(vm, callback, 1,
                                              [&table](HSQUIRRELVM target) {
                                                table.Push(target);
                                                return SQInteger{1};
                                              })
                          : CallWithArguments(vm, callback, 2, [&table, from](HSQUIRRELVM target) {
                              sq_pushinteger(target, from);
                              table.Push(target);
                              return SQInteger{2};
                            });
  if (called) delivered_.fetch_add(1, std::memory_order_relaxed);
}

ScriptMessageCounts ScriptMessages::Counts() const {
  return {transmitted_.load(std::memory_order_relaxed), acknowledged_.load(std::memory_order_relaxed),
          delivered_.load(std::memory_order_relaxed), duplicates_.load(std::memory_order_relaxed),
          refused_.load(std::memory_order_relaxed)};
}

std::size_t ScriptMessages::PendingCount() const {
  std::lock_guard hold(pendingLock_);
  return pending_.size();
}

}  // namespace Torvan
