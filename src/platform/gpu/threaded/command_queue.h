#pragma once

// Commands recorded by one thread and run in order by another.
//
// Layout: a ring of bytes. A command is a Header (the function that runs it and the bytes it spans,
// header included), the callable, then its payload, each part padded to kAlign. A header without a
// function marks the unused end of the ring: the reader goes on at its start. Positions count bytes
// since the queue was made and never wrap, so they also order commands.
//
// Waking: the reader sleeps only after finding the ring empty and saying so (readerSleeping_). The
// writer wakes it when it sees that after publishing a good amount, and always in Flush, so nothing
// published waits past the next Flush. A full ring makes the writer wait for the reader.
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
  // Writer: wakes the reader if it sleeps.
  void Flush();
  // Any thread: the position after the last published command.
  uint64_t Position() const { return written_.load(std::memory_order_acquire); }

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
  // Unread bytes at which a sleeping reader is woken before the next Flush.
  static constexpr uint64_t kWakeBytes = 64 * 1024;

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

  // Room for `bytes` contiguous bytes, after waiting for the reader when the ring is full.
  uint8_t* Reserve(size_t bytes);
  void Publish(size_t bytes);
  void WaitForRoom(uint64_t bytes);
  void WakeReader();

  const size_t capacity_;
  uint8_t* const ring_;
  // Writer's own.
  uint64_t writePosition_ = 0;
  uint64_t readSeen_ = 0;  // the reader's position as the writer last saw it
  // Reader's own.
  uint64_t readPosition_ = 0;
  bool poked_ = false;  // under mutex_

  std::atomic<uint64_t> written_ = 0;
  std::atomic<uint64_t> read_ = 0;
  std::atomic<bool> readerSleeping_ = false;
  std::atomic<bool> writerWaiting_ = false;
  std::mutex mutex_;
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
  Publish(bytes);
}

}  // namespace vemra::gpu::threaded
