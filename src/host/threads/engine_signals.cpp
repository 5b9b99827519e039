#include "host/threads/engine_signals.h"

#include <atomic>
#include <boost/signals2/signal.hpp>
#include <memory>
#include <new>

namespace Brel {

struct SignalConnection::Handle {
  boost::signals2::connection connection;
};

SignalConnection::SignalConnection() noexcept {
  static_assert(sizeof(Handle) <= sizeof(storage_) && alignof(Handle) <= alignof(void*),
                "the connection no longer fits its storage");
  new (storage_) Handle();
}
SignalConnection::SignalConnection(const Handle& handle) noexcept { new (storage_) Handle(handle); }
SignalConnection::SignalConnection(const SignalConnection& other) noexcept {
  new (storage_) Handle(other.Get());
}
SignalConnection& SignalConnection::operator=(const SignalConnection& other) noexcept {
  Get() = other.Get();
  return *this;
}
SignalConnection::~SignalConnection() { Get().~Handle(); }

SignalConnection::Handle& SignalConnection::Get() noexcept {
  return *std::launder(reinterpret_cast<Handle*>(storage_));
}
const SignalConnection::Handle& SignalConnection::Get() const noexcept {
  return *std::launder(reinterpret_cast<const Handle*>(storage_));
}

void SignalConnection::disconnect() const { Get().connection.disconnect(); }
bool SignalConnection::connected() const { return Get().connection.connected(); }

struct EngineSignal::Slots {
  boost::signals2::signal<void()> signal;
};

EngineSignal::EngineSignal() : slots_(std::make_unique<Slots>()) {}
EngineSignal::~EngineSignal() = default;

void EngineSignal::operator()() { slots_->signal(); }
bool EngineSignal::empty() const { return slots_->signal.empty(); }
std::size_t EngineSignal::num_slots() const { return slots_->signal.num_slots(); }
void EngineSignal::disconnect_all_slots() { slots_->signal.disconnect_all_slots(); }

EngineSignal TickSignal;
EngineSignal JobSignal;
EngineSignal AuxJobSignal;
EngineSignal SoundSignal;

namespace {

SignalConnection Wrap(const boost::signals2::connection& connection) {
  return SignalConnection(SignalConnection::Handle{connection});
}

}  // namespace

SignalConnection ConnectPersistent(EngineSignal& signal, std::function<void()> slot) {
  return Wrap(signal.slots_->signal.connect(std::move(slot)));
}

SignalConnection ConnectSelfEnding(EngineSignal& signal, SelfEndingSlot slot) {
  return Wrap(signal.slots_->signal.connect_extended(
      [slot = std::move(slot)](const boost::signals2::connection& self) { slot(Wrap(self)); }));
}

// The flag keeps the job to one run even when its own body fires the signal again before it has
// disconnected; the disconnection happens on the way out, whether the job returns or throws.
SignalConnection ConnectOneShot(EngineSignal& signal, std::function<void()> job) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  return Wrap(signal.slots_->signal.connect_extended(
      [job = std::move(job), ran](const boost::signals2::connection& self) {
        if (ran->exchange(true)) return;
        struct DisconnectOnExit {
          const boost::signals2::connection& connection;
          ~DisconnectOnExit() { connection.disconnect(); }
        } disconnect{self};
        job();
      }));
}

SignalConnection ConnectGrouped(EngineSignal& signal, int group, std::function<void()> slot) {
  return Wrap(signal.slots_->signal.connect(group, std::move(slot)));
}

}  // namespace Brel

namespace Torvan {

Brel::EngineSignal UpdateSignal;

void FireUpdateSignal() {
  UpdateSignal();
  if (UpdateSignal.empty()) UpdateSignal();
}

}  // namespace Torvan
