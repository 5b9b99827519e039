#include "net/transport/send_queue.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace Brel::Net {
namespace {

sockaddr_in SocketAddress(const Endpoint& to) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(to.port);
  address.sin_addr.s_addr = htonl(to.address);
  return address;
}

}  // namespace

bool SendDatagram(int descriptor, std::span<const std::uint8_t> datagram, const Endpoint& to) {
  const sockaddr_in address = SocketAddress(to);
  const ssize_t sent = ::sendto(descriptor, datagram.data(), datagram.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return sent == static_cast<ssize_t>(datagram.size());
}

void SendQueue::Start(int descriptor, std::function<void()> onFailed) {
  Stop();
  descriptor_ = descriptor;
  onFailed_ = std::move(onFailed);
  std::lock_guard guard(lock_);
  running_ = true;
  stopping_ = false;
}

void SendQueue::Stop() {
  std::unique_lock guard(lock_);
  if (!threadStarted_) {
    running_ = false;
    return;
  }
  stopping_ = true;
  guard.unlock();
  wake_.notify_one();
  thread_.join();
  guard.lock();
  threadStarted_ = false;
}

void SendQueue::StartThread() {
  // Room for a burst to every peer, touched once here: growing later would fault in fresh pages on every
  // caller that reaches a new size.
  for (Batch* batch : {&queued_, &taken_}) {
    batch->bytes.resize(std::max(batch->bytes.size(), kReservedBytes));
    batch->bytes.clear();
    batch->entries.resize(std::max(batch->entries.size(), kReservedEntries));
    batch->entries.clear();
  }
  threadStarted_ = true;
  thread_ = std::thread(&SendQueue::Run, this);
}

bool SendQueue::Push(std::span<const std::uint8_t> datagram, const Endpoint& to) {
  return Queue(datagram, to, false);
}

bool SendQueue::PushBehindOthers(std::span<const std::uint8_t> datagram, const Endpoint& to) {
  return Queue(datagram, to, true);
}

bool SendQueue::Queue(std::span<const std::uint8_t> datagram, const Endpoint& to, bool onlyBehindOthers) {
  std::unique_lock guard(lock_);
  if (!running_ || (onlyBehindOthers && queued_.entries.empty() && !sending_)) return false;
  if (!threadStarted_) StartThread();
  if (!queued_.entries.empty() && queued_.bytes.size() + datagram.size() > kMaxQueuedBytes) {
    ++waitingForRoom_;
    room_.wait(guard, [&] {
      return !running_ || queued_.entries.empty() ||
             queued_.bytes.size() + datagram.size() <= kMaxQueuedBytes;
    });
    --waitingForRoom_;
    if (!running_) return false;
  }
  // The sending thread waits only with nothing queued and nothing in hand: the first datagram of a
  // burst wakes it, the others find it awake or already woken.
  const bool wake = queued_.entries.empty() && !sending_;
  queued_.entries.push_back({queued_.bytes.size(), static_cast<std::uint32_t>(datagram.size()), to});
  queued_.bytes.insert(queued_.bytes.end(), datagram.begin(), datagram.end());
  guard.unlock();
  if (wake) wake_.notify_one();
  return true;
}

void SendQueue::Run() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return !queued_.entries.empty() || stopping_; });
    if (queued_.entries.empty()) break;
    std::swap(queued_, taken_);
    sending_ = true;
    if (waitingForRoom_ > 0) room_.notify_all();
    guard.unlock();
    SendBatch(taken_);
    taken_.bytes.clear();
    taken_.entries.clear();
    guard.lock();
    sending_ = false;
  }
  // Stopping with nothing left: from here callers send for themselves, so nothing queued is stranded.
  running_ = false;
  if (waitingForRoom_ > 0) room_.notify_all();
}

void SendQueue::SendBatch(const Batch& batch) const {
  mmsghdr messages[kPerCall];
  iovec vectors[kPerCall];
  sockaddr_in addresses[kPerCall];
  const std::size_t total = batch.entries.size();
  for (std::size_t first = 0; first < total; first += kPerCall) {
    const std::size_t count = std::min(kPerCall, total - first);
    for (std::size_t i = 0; i < count; ++i) {
      const Entry& entry = batch.entries[first + i];
      // sendmsg takes the bytes as non-const; it only reads them.
      vectors[i] = {const_cast<std::uint8_t*>(batch.bytes.data() + entry.offset), entry.size};
      addresses[i] = SocketAddress(entry.to);
      messages[i] = {};
      messages[i].msg_hdr.msg_name = &addresses[i];
      messages[i].msg_hdr.msg_namelen = sizeof addresses[i];
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    // A refused datagram ends the call before it (or fails it when it comes first): it is counted and
    // passed over, and the rest go on in their order.
    for (std::size_t done = 0; done < count;) {
      const int sent = ::sendmmsg(descriptor_, messages + done, static_cast<unsigned>(count - done), 0);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) {
        ReportFailure();
        ++done;
        continue;
      }
      for (int i = 0; i < sent; ++i)
        if (messages[done + i].msg_len != vectors[done + i].iov_len) ReportFailure();
      done += static_cast<std::size_t>(sent);
    }
  }
}

}  // namespace Brel::Net
