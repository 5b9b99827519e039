#pragma once
// Datagrams a caller hands over to be sent by a thread of the transport's own, in the order they were
// queued, up to kPerCall in one sendmmsg. On loopback a send delivers into the receiving socket and wakes
// the receiver's thread in the sender's context, tens of microseconds on a virtual machine, which a
// frame cannot pay for each of its peers (sendmmsg alone saves only the system calls); queueing costs
// the caller a copy, and a burst one wake of the sending thread.
//
// Order: a datagram is never sent before one queued earlier. A thread that may wait on the network
// (the transport's own) sends at once through SendDatagram only when nothing is queued or being sent
// (PushBehindOthers), so whichever way each datagram goes, what one thread sends, and what it sends
// after learning that another thread sent, leaves in that order.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "net/transport/endpoint.h"

namespace Brel::Net {

// One datagram straight to the network on `descriptor`; false when the system refused it.
bool SendDatagram(int descriptor, std::span<const std::uint8_t> datagram, const Endpoint& to);

class SendQueue {
 public:
  // Datagrams per sendmmsg.
  static constexpr std::size_t kPerCall = 64;
  // A caller that would queue more bytes than this waits until the sending thread takes the queue.
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{1} << 20;
  // What each of the two batches has room for from Start on.
  static constexpr std::size_t kReservedBytes = 32 * 1024;
  static constexpr std::size_t kReservedEntries = 512;

  SendQueue() = default;
  ~SendQueue() { Stop(); }
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  // Takes datagrams for `descriptor`, which stays open until Stop returns; the sending thread starts
  // with the first one queued, so a transport whose callers never queue has none. `onFailed` runs on
  // that thread once for each datagram the system refused.
  void Start(int descriptor, std::function<void()> onFailed);
  // Sends everything queued, then ends the thread. From then on nothing is queued.
  void Stop();

  // Queues a copy of the datagram; false, with nothing queued, when the queue is not running: the caller
  // then sends it itself.
  bool Push(std::span<const std::uint8_t> datagram, const Endpoint& to);
  // The same, only while earlier datagrams are queued or being sent; otherwise false, and the caller
  // sends it at once.
  bool PushBehindOthers(std::span<const std::uint8_t> datagram, const Endpoint& to);

 private:
  struct Entry {
    std::size_t offset;
    std::uint32_t size;
    Endpoint to;
  };
  // Datagram bytes end to end, and where each one lies; cleared, never shrunk, so a steady flow of
  // bursts allocates nothing.
  struct Batch {
    std::vector<std::uint8_t> bytes;
    std::vector<Entry> entries;
  };

  bool Queue(std::span<const std::uint8_t> datagram, const Endpoint& to, bool onlyBehindOthers);
  // Under lock_.
  void StartThread();
  void Run();
  void SendBatch(const Batch& batch) const;
  void ReportFailure() const {
    if (onFailed_) onFailed_();
  }

  std::mutex lock_;
  std::condition_variable wake_;  // the sending thread: datagrams queued, or Stop
  std::condition_variable room_;  // callers waiting for the queue to be taken
  // Under lock_.
  Batch queued_;
  bool running_ = false;  // taking datagrams: from Start until the sending thread ends or Stop
  bool stopping_ = false;
  bool threadStarted_ = false;
  bool sending_ = false;  // the sending thread holds a batch it has not finished
  int waitingForRoom_ = 0;

  // The sending thread's (prepared under lock_ before it starts): the batch it sends, swapped with
  // queued_.
  Batch taken_;
  int descriptor_ = -1;
  std::function<void()> onFailed_;
  std::thread thread_;
};

}  // namespace Brel::Net
