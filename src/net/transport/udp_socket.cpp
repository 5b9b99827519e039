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
  for (int i = 0; i < kDrainBurst && running_->load(); ++i) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t received = ::recvfrom(descriptor, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (received < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) (*onError_)();
      return;
    }
    if (from.sin_family != AF_INET) continue;
    const Net::Endpoint sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    (*receiver_)({buffer_.data(), static_cast<std::size_t>(received)}, sender);
  }
}

void UDP::Socket::Close() {
  descriptor_.store(-1);
  boost::system::error_code ignored;
  socket_.close(ignored);
}

bool UDP::Socket::Send(std::span<const std::uint8_t> datagram, const Net::Endpoint& to) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(to.port);
  address.sin_addr.s_addr = htonl(to.address);
  const ssize_t sent = ::sendto(descriptor_.load(), datagram.data(), datagram.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace Brel
