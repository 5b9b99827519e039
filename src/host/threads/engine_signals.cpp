#include "host/threads/engine_signals.h"

#include <atomic>
#include <memory>

namespace Brel {

EngineSignal TickSignal;
EngineSignal JobSignal;
EngineSignal AuxJobSignal;
EngineSignal SoundSignal;

SignalConnection ConnectPersistent(EngineSignal& signal, std::function<void()> slot) {
  return signal.connect(std::move(slot));
}

SignalConnection ConnectSelfEnding(EngineSignal& signal, SelfEndingSlot slot) {
  return signal.connect_extended(std::move(slot));
}

// The flag keeps the job to one run even when its own body fires the signal again before it has
// disconnected; the disconnection happens on the way out, whether the job returns or throws.
SignalConnection ConnectOneShot(EngineSignal& signal, std::function<void()> job) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  return signal.connect_extended([job = std::move(job), ran](const SignalConnection& self) {
    if (ran->exchange(true)) return;
    struct DisconnectOnExit {
      const SignalConnection& connection;
      ~DisconnectOnExit() { connection.disconnect(); }
    } disconnect{self};
    job();
  });
}

SignalConnection ConnectGrouped(EngineSignal& signal, int group, std::function<void()> slot) {
  return signal.connect(group, std::move(slot));
}

}  // namespace Brel

namespace Torvan {

Brel::EngineSignal UpdateSignal;

void FireUpdateSignal() {
  UpdateSignal();
  if (UpdateSignal.empty()) UpdateSignal();
}

}  // namespace Torvan
