#pragma once
// The socket behind Brel::UDP: an asio UDP socket whose readiness wakes the receiving thread, which then
// drains every queued datagram with plain non-blocking receives. Sends go to the descriptor, so any
// thread may send while the receiving thread waits: the transport's own threads at once when nothing is
// queued before them, every other thread (the game's) through the send queue and its sending thread.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>

#include "net/transport/datagram_port.h"
#include "net/transport/endpoint.h"
#include "net/transport/send_queue.h"
#include "net/transport/udp.h"

namespace Brel {

class UDP::Socket final : public Net::DatagramPort {
 public:
  using Receiver = std::function<void(std::span<const std::uint8_t> datagram, const Net::Endpoint& sender)>;

  // Binds an IPv4 socket on all interfaces at `port` (0: the system's choice) and returns the port it
  // got, or nothing.
  std::optional<std::uint16_t> Bind(std::uint16_t port);
  // Runs on the receiving thread until Stop: hands each datagram to `receiver`.
  void Run(const Receiver& receiver, const std::atomic<bool>& running, const std::function<void()>& onError);
  void Stop() { io_.stop(); }
  void Close();

  // Between Bind and Close: the sending thread; `onFailed` counts each datagram the system refused it.
  void StartSending(std::function<void()> onFailed) { queue_.Start(descriptor_.load(), std::move(onFailed)); }
  // Sends what is queued and ends the sending thread; later sends go out on their caller's thread.
  void StopSending() { queue_.Stop(); }

  // The transport's threads, each marked by itself as it starts.
  enum class OwnThread { kReceiver, kKeepAlive, kHandshake, kCount };
  void MarkOwnThread(OwnThread which) {
    ownThreads_[static_cast<int>(which)].store(std::this_thread::get_id(), std::memory_order_relaxed);
  }

  bool Send(std::span<const std::uint8_t> datagram, const Net::Endpoint& to) override;

 private:
  void Wait();
  void Drain();
  bool OnOwnThread() const;

  // One thread runs the service: the receiving thread.
  boost::asio::io_context io_{1};
  boost::asio::ip::udp::socket socket_{io_};
  std::atomic<int> descriptor_{-1};
  // Receiving thread only: one receive buffer per datagram of a batch, left uninitialised so that only
  // the pages datagrams reach are ever committed.
  static constexpr int kBatch = 16;
  static constexpr std::size_t kBufferSize = 65537;
  std::unique_ptr<std::uint8_t[]> buffers_{new std::uint8_t[kBatch * kBufferSize]};
  const Receiver* receiver_ = nullptr;
  const std::atomic<bool>* running_ = nullptr;
  const std::function<void()>* onError_ = nullptr;

  Net::SendQueue queue_;
  std::atomic<std::thread::id> ownThreads_[static_cast<int>(OwnThread::kCount)];
};

}  // namespace Brel
