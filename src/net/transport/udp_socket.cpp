#include "net/transport/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace Brel {
namespace {

// A burst of queued datagrams is taken without going back to the I/O service, up to this many.
constexpr int kDrainBurst = 256;
// Room for a burst from many peers while the receiving thread is in a callback (the system may cap it).
constexpr int kReceiveBufferBytes = 4 << 20;

}  // namespace

std::optional<std::uint16_t> UDP::Socket::Bind(std::uint16_t port) {
  using boost::asio::ip::udp;
  boost::system::error_code error;
  // Here, not on the receiving thread: a Close right after Open must find the service stopped for good.
  io_.restart();
  socket_.open(udp::v4(), error);
  if (error) return std::nullopt;
  socket_.bind(udp::endpoint(boost::asio::ip::address_v4::any(), port), error);
  if (!error) {
    boost::system::error_code ignored;
    socket_.set_option(boost::asio::socket_base::receive_buffer_size(kReceiveBufferBytes), ignored);
    // The port the system gave is read back from the socket, never learnt from a datagram.
    const udp::endpoint local = socket_.local_endpoint(error);
    if (!error) {
      descriptor_.store(socket_.native_handle());
      return local.port();
    }
  }
  Close();
  return std::nullopt;
}

void UDP::Socket::Run(const Receiver& receiver, const std::atomic<bool>& running,
                      const std::function<void()>& onError) {
  receiver_ = &receiver;
  running_ = &running;
  onError_ = &onError;
  Wait();
  io_.run();
}

void UDP::Socket::Wait() {
  socket_.async_wait(boost::asio::ip::udp::socket::wait_read, [this](const boost::system::error_code& error) {
    if (error) {
      if (error != boost::asio::error::operation_aborted) (*onError_)();
    } else {
      Drain();
    }
    if (running_->load()) Wait();
  });
}

void UDP::Socket::Drain() {
  const int descriptor = descriptor_.load();
  mmsghdr messages[kBatch];
  iovec vectors[kBatch];
  sockaddr_in senders[kBatch];
  // Batches of datagrams per system call, until the queue is empty or a burst has been taken.
  for (int taken = 0; taken < kDrainBurst && running_->load();) {
    for (int i = 0; i < kBatch; ++i) {
      vectors[i] = {buffers_.get() + i * kBufferSize, kBufferSize};
      messages[i] = {};
      messages[i].msg_hdr.msg_name = &senders[i];
      messages[i].msg_hdr.msg_namelen = sizeof senders[i];
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int received = ::recvmmsg(descriptor, messages, kBatch, MSG_DONTWAIT, nullptr);
    if (received < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) (*onError_)();
      return;
    }
    for (int i = 0; i < received; ++i) {
      if (senders[i].sin_family != AF_INET) continue;
      const Net::Endpoint sender{ntohl(senders[i].sin_addr.s_addr), ntohs(senders[i].sin_port)};
      (*receiver_)({buffers_.get() + i * kBufferSize, messages[i].msg_len}, sender);
    }
    taken += received;
    if (received < kBatch) return;
  }
}

void UDP::Socket::Close() {
  descriptor_.store(-1);
  boost::system::error_code ignored;
  socket_.close(ignored);
}

bool UDP::Socket::OnOwnThread() const {
  const std::thread::id self = std::this_thread::get_id();
  for (const auto& own : ownThreads_)
    if (own.load(std::memory_order_relaxed) == self) return true;
  return false;
}

bool UDP::Socket::Send(std::span<const std::uint8_t> datagram, const Net::Endpoint& to) {
  const bool queued = OnOwnThread() ? queue_.PushBehindOthers(datagram, to) : queue_.Push(datagram, to);
  return queued || Net::SendDatagram(descriptor_.load(), datagram, to);
}

}  // namespace Brel
