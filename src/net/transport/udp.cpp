#include "net/transport/udp.h"

#include "net/transport/session_id.h"
#include "net/transport/udp_socket.h"

namespace Brel {

UDP::UDP(std::shared_ptr<Net::TransportClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<Net::SystemTransportClock>()),
      socket_(std::make_unique<Socket>()),
      core_(std::make_unique<Net::TransportCore>(*socket_)),
      join_(std::make_unique<Net::JoinSession>(*core_, *this)) {}

UDP::~UDP() { Close(); }

bool UDP::Open(std::uint32_t maxPeers, std::uint16_t port, const char* name) {
  if (maxPeers > Net::kMaxPeersLimit) return false;
  // A second Init must not start threads over running ones.
  Close();
  const auto bound = socket_->Bind(port);
  if (!bound) return false;
  core_->Start(maxPeers, Net::MakeSessionId(name), Net::MakeEndpoint(127, 0, 0, 1, *bound));
  socket_->StartSending([this] { core_->Drops().Count(Net::DropReason::kSendFailed, clock_->Now()); });
  clock_->Resume();
  running_ = true;
  open_ = true;
  receiver_ = std::thread(&UDP::ReceiveLoop, this);
  keepAlive_ = std::thread(&UDP::KeepAliveLoop, this);
  return true;
}

void UDP::Close() {
  if (!open_) return;
  Leave();
  for (std::uint32_t i = 0; i < core_->MaxPeers(); ++i) core_->Kick(static_cast<int>(i), true);
  running_ = false;
  clock_->Cut();
  keepAlive_.join();
  StopHandshake();
  socket_->Stop();
  receiver_.join();
  // The notices above, and whatever callers queued before, leave before the socket closes.
  socket_->StopSending();
  socket_->Close();
  core_->ClearSlots();
  open_ = false;
}

bool UDP::Connect(const char* host, std::uint16_t port, const void* data, std::uint32_t size) {
  return open_ && join_->Connect(host, port, data, size);
}

void UDP::Reconnect() {
  if (open_) join_->Reconnect();
}

void UDP::Leave() {
  StopHandshake();
  core_->Leave();
}

void UDP::AcceptPeer(int index, std::uint32_t value, const void* data, int size) {
  if (open_) join_->AcceptPeer(index, value, data, size);
}

void UDP::RejectPeer(int index, std::uint32_t value, const void* data, int size) {
  if (open_) join_->RejectPeer(index, value, data, size);
}

void UDP::StartHandshake(HandshakePass pass) {
  StopHandshake();
  // Each thread has its own flag: one left to finish by a report of its own keeps its flag cleared.
  auto running = std::make_shared<std::atomic<bool>>(true);
  handshakeRunning_ = running;
  handshake_ = std::thread([this, running, pass = std::move(pass)] {
    socket_->MarkOwnThread(Socket::OwnThread::kHandshake);
    while (*running) {
      const auto next = pass(clock_->Now());
      if (!next) break;
      clock_->Sleep(*next);
    }
  });
}

void UDP::StopHandshake() {
  if (handshakeRunning_) *handshakeRunning_ = false;
  if (!handshake_.joinable()) return;
  // A report of the handshake's own thread that starts a new attempt: the old thread ends after it.
  if (handshake_.get_id() == std::this_thread::get_id())
    handshake_.detach();
  else
    handshake_.join();
}

void UDP::ReceiveLoop() {
  socket_->MarkOwnThread(Socket::OwnThread::kReceiver);
  const Socket::Receiver receiver = [this](std::span<const std::uint8_t> datagram,
                                           const Net::Endpoint& sender) {
    core_->Dispatch(datagram, sender, clock_->Now());
  };
  const std::function<void()> onError = [this] {
    core_->Drops().Count(Net::DropReason::kReceiveFailed, clock_->Now());
  };
  socket_->Run(receiver, running_, onError);
}

void UDP::KeepAliveLoop() {
  socket_->MarkOwnThread(Socket::OwnThread::kKeepAlive);
  while (running_) clock_->Sleep(core_->KeepAliveStep(clock_->Now()));
}

}  // namespace Brel
