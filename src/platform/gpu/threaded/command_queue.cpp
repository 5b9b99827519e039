#include "platform/gpu/threaded/command_queue.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <thread>

namespace vemra::gpu::threaded {

namespace {

// Polls before sleeping: a reader that has caught up usually gets work again within microseconds, and
// a sleeping one costs the writer a system call to wake.
constexpr int kSpinRounds = 4000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// The ring's pages are made resident when it is made, in huge pages where the kernel allows: faulted in
// one by one under the first frames' commands, each page cost the writer a trap (tens of microseconds on
// a virtual machine), and a frame of few commands met a new page nearly every time.
uint8_t* MapResident(size_t bytes) {
  void* const at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  madvise(at, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  if (madvise(at, bytes, MADV_POPULATE_WRITE) == 0) return static_cast<uint8_t*>(at);
#endif
  const auto page = size_t(sysconf(_SC_PAGESIZE));
  for (size_t offset = 0; offset < bytes; offset += page) static_cast<volatile uint8_t*>(at)[offset] = 0;
  return static_cast<uint8_t*>(at);
}

}  // namespace

CommandQueue::CommandQueue(size_t capacity) : capacity_(Padded(capacity)), ring_(MapResident(capacity_)) {}

// The reader has run everything by now (RenderThread drains the queue before it ends).
CommandQueue::~CommandQueue() { munmap(ring_, capacity_); }

uint8_t* CommandQueue::ReserveAtEnd(size_t bytes) {
  const size_t offset = writeOffset_;
  const size_t toEnd = capacity_ - offset;
  const uint64_t needed = bytes <= toEnd ? bytes : toEnd + bytes;
  if (capacity_ - (writePosition_ - readSeen_) < needed) {
    readSeen_ = read_.load(std::memory_order_acquire);
    if (capacity_ - (writePosition_ - readSeen_) < needed) WaitForRoom(needed);
  }
  if (bytes <= toEnd) return ring_ + offset;
  new (ring_ + offset) Header{nullptr, toEnd};
  writePosition_ += toEnd;
  writeOffset_ = 0;
  return ring_;
}

void CommandQueue::PublishRecorded() {
  Publish();
  // A relaxed look may miss a reader that just fell asleep; a later command or Flush sees it.
  if (readerSleeping_.load(std::memory_order_relaxed) && writePosition_ - readSeen_ >= kWakeBytes) {
    readSeen_ = read_.load(std::memory_order_acquire);
    if (writePosition_ - readSeen_ >= kWakeBytes) WakeReader();
  }
}

void CommandQueue::Publish() {
  writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  published_ = writePosition_;
  written_.store(writePosition_, std::memory_order_release);
}

void CommandQueue::Flush() {
  Publish();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (readerSleeping_.load(std::memory_order_relaxed)) WakeReader();
}

void CommandQueue::FlushIfWriter() {
  if (writer_.load(std::memory_order_relaxed) == std::this_thread::get_id()) Flush();
}

void CommandQueue::WakeReader() {
  std::lock_guard lock(mutex_);
  readerWake_.notify_one();
}

void CommandQueue::Poke() {
  std::lock_guard lock(mutex_);
  poked_ = true;
  readerWake_.notify_one();
}

void CommandQueue::WaitForRoom(uint64_t bytes) {
  Flush();
  for (int i = 0; i < kSpinRounds; ++i) {
    readSeen_ = read_.load(std::memory_order_acquire);
    if (capacity_ - (writePosition_ - readSeen_) >= bytes) return;
    Pause();
  }
  std::unique_lock lock(mutex_);
  writerWaiting_.store(true, std::memory_order_seq_cst);
  writerWake_.wait(lock, [&] {
    readSeen_ = read_.load(std::memory_order_seq_cst);
    return capacity_ - (writePosition_ - readSeen_) >= bytes;
  });
  writerWaiting_.store(false, std::memory_order_relaxed);
}

bool CommandQueue::RunPublished() {
  const uint64_t end = written_.load(std::memory_order_acquire);
  if (readPosition_ == end) return false;
  uint64_t returned = readPosition_;
  while (readPosition_ != end) {
    auto* header = reinterpret_cast<Header*>(ring_ + readPosition_ % capacity_);
    const size_t bytes = header->bytes;
    if (header->run) header->run(header);
    readPosition_ += bytes;
    if (readPosition_ - returned >= kReturnBytes || readPosition_ == end) {
      returned = readPosition_;
      ReturnRoom();
    }
  }
  return true;
}

void CommandQueue::ReturnRoom() {
  read_.store(readPosition_, std::memory_order_seq_cst);
  if (writerWaiting_.load(std::memory_order_seq_cst)) {
    std::lock_guard lock(mutex_);
    writerWake_.notify_one();
  }
}

void CommandQueue::WaitForWork() {
  for (int i = 0; i < kSpinRounds; ++i) {
    if (written_.load(std::memory_order_acquire) != readPosition_) return;
    Pause();
  }
  std::unique_lock lock(mutex_);
  readerSleeping_.store(true, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  readerWake_.wait(lock, [&] { return poked_ || written_.load(std::memory_order_acquire) != readPosition_; });
  readerSleeping_.store(false, std::memory_order_relaxed);
  poked_ = false;
}

}  // namespace vemra::gpu::threaded
