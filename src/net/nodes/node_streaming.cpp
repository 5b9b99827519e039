#include "net/nodes/node_streaming.h"

#include <algorithm>
#include <utility>

#include "host/data_files/table_packing.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callback.h"
#include "host/script/script_callbacks.h"
#include "input/script/input_recorder_class.h"
#include "net/nodes/framework_messages.h"
#include "net/nodes/network_node.h"

namespace Torvan {

namespace {

// onStart and onEnd take no argument and run with `torvan` as `this`; their errors have been reported
// and stop here.
void CallStreamCallback(const Sqrat::Object& stored) {
  const Sqrat::Object callback = stored;
  if (callback.GetType() != OT_CLOSURE || !ScriptCallbacksLive()) return;
  try {
    CallScriptClosure(GetMainVM(), callback.GetObject(), GetTorvanTable());
  } catch (const ScriptError&) {
  }
}

// A one-shot slot of the node's streaming, run when the node still exists.
void PostToStreaming(const std::weak_ptr<NetworkNode>& node, std::function<void(NodeStreaming&)> job) {
  Brel::ConnectOneShot(UpdateSignal, [node, job = std::move(job)] {
    if (const std::shared_ptr<NetworkNode> owner = node.lock()) job(owner->Streaming());
  });
}

}  // namespace

NodeStreaming::~NodeStreaming() {
  requests_.disconnect();
  ReleaseSqratObjectHook(onStart_);
  ReleaseSqratObjectHook(onEnd_);
}

std::shared_ptr<NetworkStreamingSession> NodeStreaming::Session() const {
  std::lock_guard hold(lock_);
  return session_;
}

bool NodeStreaming::Requesting() const {
  std::lock_guard hold(lock_);
  return requests_.connected();
}

void NodeStreaming::Replace(std::shared_ptr<NetworkStreamingSession> session) {
  std::lock_guard hold(lock_);
  session_ = std::move(session);
}

bool NodeStreaming::Begin() {
  std::shared_ptr<NetworkInputSession> input = node_.CurrentSession();
  if (!input) return false;
  std::vector<std::uint8_t> packed;
  if (HSQUIRRELVM vm = GetMainVM())
    PackTableToVector(vm, input->Recorder()->GetUserdata().GetObject(), packed);
  if (packed.size() > kMaxStreamHeaderBytes) return false;
  Replace(std::make_shared<NetworkStreamingSession>(std::move(input), packed));
  return true;
}

void NodeStreaming::End() {
  if (const std::shared_ptr<NetworkStreamingSession> session = Session())
    if (const std::shared_ptr<NetworkInputSession> input = session->InputSession()) input->End();
}

bool NodeStreaming::BeginPlay(const Sqrat::Object& onStart, const Sqrat::Object& onEnd) {
  Brel::SignalConnection previous;
  {
    std::lock_guard hold(lock_);
    previous = std::exchange(requests_, {});
  }
  previous.disconnect();
  const std::shared_ptr<NetworkStreamingSession> old = Session();
  Replace(std::make_shared<NetworkStreamingSession>(old ? old->StreamId() : 0));
  skip_ = 0;
  onStart_ = onStart;
  onEnd_ = onEnd;
  const Brel::SignalConnection requests = Brel::ConnectSelfEnding(
      UpdateSignal, [node = node_.weak_from_this(), frames = 0](const Brel::SignalConnection& self) mutable {
        const std::shared_ptr<NetworkNode> owner = node.lock();
        if (!owner) {
          self.disconnect();
          return;
        }
        if (++frames % kRequestFrames == 0) owner->Streaming().SendRequest();
      });
  std::lock_guard hold(lock_);
  requests_ = requests;
  return true;
}

void NodeStreaming::SendRequest() {
  const std::shared_ptr<NetworkStreamingSession> session = Session();
  if (!session || !node_.Transport()) return;
  const std::size_t length = session->BuildRequest(request_);
  node_.Transport()->SendToServer(request_.data(), static_cast<std::uint32_t>(length));
}

bool NodeStreaming::Play() {
  const std::shared_ptr<NetworkStreamingSession> session = Session();
  const std::shared_ptr<NetworkInputSession> input = session ? session->InputSession() : nullptr;
  if (!input || input->Id() == 0) return false;
  if (skip_ > 0) return --skip_ > 0;
  const std::uint32_t buffered = session->Buffered();
  if (buffered == 0) return false;
  // With few frames in hand one frame an update; with more, catch up while keeping two.
  skip_ = input->PlayerCount() > 0 && buffered <= kMostSkip ? 1 : std::min(buffered - 2, kMostSkip);
  return true;
}

void NodeStreaming::ServeRequest(int slot, std::span<const std::uint8_t> payload) {
  const std::optional<StreamRequestView> request = DecodeStreamRequest(payload);
  if (!request) return;
  const std::shared_ptr<NetworkStreamingSession> session = Session();
  if (!session || !node_.Transport()) return;
  if (const std::size_t length = session->Answer(*request, reply_); length > 0)
    node_.Transport()->SendTo(slot, reply_.data(), static_cast<std::uint32_t>(length));
}

void NodeStreaming::TakeFromParent(std::span<const std::uint8_t> payload) {
  const std::optional<std::uint8_t> type = MessageType(payload);
  if (!type) return;
  if (*type == static_cast<std::uint8_t>(FrameworkMessage::kStreamIdle)) {
    const std::optional<std::uint32_t> streamId = DecodeStreamIdle(payload);
    if (!streamId) return;
    // Taken under the lock, so of two idles only the first ends the requests.
    Brel::SignalConnection requests;
    {
      std::lock_guard hold(lock_);
      requests = std::exchange(requests_, {});
    }
    if (!requests.connected()) return;
    requests.disconnect();
    PostToStreaming(node_.weak_from_this(),
                    [id = *streamId](NodeStreaming& streaming) { streaming.Finish(id); });
    return;
  }
  const std::shared_ptr<NetworkStreamingSession> session = Session();
  if (!session) return;
  if (*type == static_cast<std::uint8_t>(FrameworkMessage::kStreamHeader)) {
    const std::optional<StreamHeaderView> fragment = DecodeStreamHeader(payload);
    if (!fragment || !session->TakeHeader(*fragment, payload)) return;
    PostToStreaming(node_.weak_from_this(), [whole = std::weak_ptr(session)](NodeStreaming& streaming) {
      if (const std::shared_ptr<NetworkStreamingSession> same = whole.lock()) streaming.CompleteHeader(same);
    });
  } else if (*type == static_cast<std::uint8_t>(FrameworkMessage::kStreamInput)) {
    if (const std::optional<StreamInputView> input = DecodeStreamInput(payload)) session->TakeInput(*input);
  }
}

void NodeStreaming::CompleteHeader(const std::shared_ptr<NetworkStreamingSession>& session) {
  // A session replaced meanwhile is no longer played.
  if (Session() != session) return;
  if (!session->Complete(GetMainVM(), node_.recorder_, node_.device_)) return;
  CallStreamCallback(onStart_);
}

void NodeStreaming::Finish(std::uint32_t streamId) {
  const std::shared_ptr<NetworkStreamingSession> session = Session();
  const std::shared_ptr<NetworkInputSession> input = session ? session->InputSession() : nullptr;
  if (!input || input->Id() != streamId) return;
  input->End();
  CallStreamCallback(onEnd_);
}

}  // namespace Torvan
