#pragma once

// Commands recorded by one thread and run in order by another.
//
// Layout: a ring of bytes. A command is a Header (the function that runs it and the bytes it spans,
// header included), the callable, then its payload, each part padded to kAlign. A header without a
// function marks the unused end of the ring: the reader goes on at its start. Positions count bytes
// since the queue was made and never wrap, so they also order commands.
//
// Publishing: the writer makes its commands visible to the reader a few kilobytes at a time and in
// Flush, and the reader gives back room a few hundred kilobytes at a time and when it has caught up,
// so that the two threads do not pass the same cache lines back and forth at every command.
//
// Waking: the reader sleeps only after finding the ring empty and saying so (readerSleeping_). The
// writer wakes it when it sees that after publishing a good amount, and always in Flush, so nothing
// recorded waits past the next Flush. A full ring makes the writer wait for the reader.
//
// Exactly one thread writes at a time (threads may take turns when the turns are synchronised) and
// exactly one reads. Payloads too big for the ring are kept on the heap instead.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>

namespace vemra::gpu::threaded {

class CommandQueue {
 public:
  explicit CommandQueue(size_t capacity);
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Writer: records `command`, later run on the reader as command(payload) when it takes a payload
  // (uint8_t*) of `payloadBytes`, which `fill(payload)` writes now, else as command().
  template <class Command, class Fill>
  void Push(Command&& command, size_t payloadBytes, Fill&& fill);
  template <class Command>
  void Push(Command&& command) {
    Push(std::forward<Command>(command), 0, [](uint8_t*) {});
  }
  // Writer: publishes what was recorded and wakes the reader if it sleeps.
  void Flush();
  // Any thread: Flush when called on the thread that last published, so that a caller about to wait
  // for the reader does not wait behind commands of its own the reader cannot see yet (and objects
  // released after them are not kept meanwhile). Elsewhere nothing.
  void FlushIfWriter();
  // Any thread: the position after the last command recorded (published or not) that happened before
  // the call.
  uint64_t Position() const { return recorded_.load(std::memory_order_acquire); }

  // Any thread: a position up to which every command has run (it lags behind at most a few hundred
  // kilobytes, see above); what those commands read may be reused after this returns.
  uint64_t RunPosition() const { return read_.load(std::memory_order_acquire); }

  // Reader: runs every command published so far; false when there was none.
  bool RunPublished();
  // Reader: the position after the last command run.
  uint64_t ReadPosition() const { return readPosition_; }
  // Reader: returns once a command is published or Poke was called (after a short spin, sleeping).
  void WaitForWork();
  // Any thread: makes WaitForWork return.
  void Poke();

 private:
  struct alignas(16) Header {
    void (*run)(Header* header);
    size_t bytes;
  };
  static constexpr size_t kAlign = alignof(Header);
  static constexpr size_t Padded(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }
  // Unpublished bytes at which the writer publishes.
  static constexpr uint64_t kPublishBytes = 4 * 1024;
  // Unread bytes at which a sleeping reader is woken before the next Flush.
  static constexpr uint64_t kWakeBytes = 64 * 1024;
  // Bytes run at which the reader gives back room before it has caught up.
  static constexpr uint64_t kReturnBytes = 256 * 1024;

  template <class Command>
  static constexpr size_t Bytes(size_t payloadBytes) {
    return sizeof(Header) + Padded(sizeof(std::decay_t<Command>)) + Padded(payloadBytes);
  }
  template <class Command, class Fill>
  void PushInRing(Command&& command, size_t payloadBytes, Fill&& fill);
  template <class Command>
  static void Invoke(Command& command, uint8_t* payload) {
    if constexpr (std::is_invocable_v<Command&, uint8_t*>) {
      command(payload);
    } else {
      command();
    }
  }
  template <class Command>
  static void Run(Header* header) {
    auto* command = std::launder(reinterpret_cast<Command*>(header + 1));
    Invoke(*command, reinterpret_cast<uint8_t*>(header + 1) + Padded(sizeof(Command)));
    command->~Command();
  }

  // Room for `bytes` contiguous bytes, after waiting for the reader when the ring is full. Every command
  // reserves: the common case, room right where the writer is, stays inline and divides nothing.
  uint8_t* Reserve(size_t bytes) {
    if (bytes <= capacity_ - writeOffset_ && capacity_ - (writePosition_ - readSeen_) >= bytes)
      return ring_ + writeOffset_;
    return ReserveAtEnd(bytes);
  }
  uint8_t* ReserveAtEnd(size_t bytes);
  void Record(size_t bytes) {
    writePosition_ += bytes;
    writeOffset_ += bytes;
    if (writeOffset_ == capacity_) writeOffset_ = 0;
    recorded_.store(writePosition_, std::memory_order_release);
    if (writePosition_ - published_ >= kPublishBytes) PublishRecorded();
  }
  // Publishes a few kilobytes of commands and wakes a sleeping reader behind by more than kWakeBytes.
  void PublishRecorded();
  void Publish();
  void WaitForRoom(uint64_t bytes);
  void WakeReader();
  void ReturnRoom();

  const size_t capacity_;
  uint8_t* const ring_;
  // Writer's own, and what only the writer changes.
  alignas(64) uint64_t writePosition_ = 0;
  size_t writeOffset_ = 0;  // writePosition_ % capacity_
  uint64_t published_ = 0;
  uint64_t readSeen_ = 0;  // the reader's position as the writer last saw it
  std::atomic<uint64_t> recorded_ = 0;
  std::atomic<bool> writerWaiting_ = false;
  std::atomic<std::thread::id> writer_{};  // the thread that last published
  // Reader's own, and what only the reader changes.
  alignas(64) uint64_t readPosition_ = 0;
  std::atomic<uint64_t> read_ = 0;
  std::atomic<bool> readerSleeping_ = false;
  // Written by the writer, read by the reader.
  alignas(64) std::atomic<uint64_t> written_ = 0;
  alignas(64) std::mutex mutex_;
  bool poked_ = false;  // under mutex_
  std::condition_variable readerWake_;
  std::condition_variable writerWake_;
};

template <class Command, class Fill>
void CommandQueue::Push(Command&& command, size_t payloadBytes, Fill&& fill) {
  if (Bytes<Command>(payloadBytes) > capacity_ / 4) {
    // A payload this big would stall the ring: it goes on the heap, in a command of its own.
    std::unique_ptr<uint8_t[]> heap(new uint8_t[payloadBytes]);
    fill(heap.get());
    PushInRing([inner = std::decay_t<Command>(std::forward<Command>(command)),
                heap = std::move(heap)]() mutable { Invoke(inner, heap.get()); },
               0, [](uint8_t*) {});
    return;
  }
  PushInRing(std::forward<Command>(command), payloadBytes, std::forward<Fill>(fill));
}

template <class Command, class Fill>
void CommandQueue::PushInRing(Command&& command, size_t payloadBytes, Fill&& fill) {
  using Stored = std::decay_t<Command>;
  static_assert(alignof(Stored) <= kAlign);
  const size_t bytes = Bytes<Command>(payloadBytes);
  uint8_t* at = Reserve(bytes);
  auto* header = new (at) Header{&Run<Stored>, bytes};
  new (header + 1) Stored(std::forward<Command>(command));
  fill(reinterpret_cast<uint8_t*>(header + 1) + Padded(sizeof(Stored)));
  Record(bytes);
}

}  // namespace vemra::gpu::threaded
