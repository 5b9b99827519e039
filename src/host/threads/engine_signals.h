#pragma once
// Engine signals: process-wide argument-less multicast signals that one owning thread fires and any
// thread may connect to. A firing runs the grouped slots by ascending group number (connection order
// within a group), then the ungrouped slots in connection order. A slot connected during a firing runs
// from the next firing; one disconnected during a firing is skipped if it has not run yet.
//
// The signals are plain objects constructed before main; connect to them only once main has started.
//
// Ways to connect:
//   persistent   ungrouped at the back, runs every firing until disconnected
//   self-ending  like persistent, but the slot is handed its own connection and disconnects it when done
//   one-shot     runs its callable at the next firing only, then disconnects (also when it throws)
//   grouped      at the back of an integer group
//
// The signal library stays in engine_signals.cpp: its headers cost every including file seconds to
// compile, and this header is included across the engine.
#include <cstddef>
#include <functional>
#include <memory>

namespace Brel {

// A handle on one connected slot; copies refer to the same slot. A default one refers to none.
class SignalConnection {
 public:
  // The signal library's connection; complete only inside engine_signals.cpp.
  struct Handle;

  SignalConnection() noexcept;
  explicit SignalConnection(const Handle& handle) noexcept;
  SignalConnection(const SignalConnection& other) noexcept;
  SignalConnection& operator=(const SignalConnection& other) noexcept;
  ~SignalConnection();

  // Thread-safe; does nothing when the slot is already disconnected.
  void disconnect() const;
  bool connected() const;

 private:
  Handle& Get() noexcept;
  const Handle& Get() const noexcept;

  // The handle is held in place: connections are made for every posted job.
  alignas(void*) unsigned char storage_[2 * sizeof(void*)];
};

using SelfEndingSlot = std::function<void(const SignalConnection& self)>;

class EngineSignal {
 public:
  EngineSignal();
  ~EngineSignal();
  EngineSignal(const EngineSignal&) = delete;
  EngineSignal& operator=(const EngineSignal&) = delete;

  // Fires the signal: runs the connected slots in the order described at the top of this file.
  void operator()();
  bool empty() const;
  std::size_t num_slots() const;
  void disconnect_all_slots();

 private:
  friend SignalConnection ConnectPersistent(EngineSignal& signal, std::function<void()> slot);
  friend SignalConnection ConnectSelfEnding(EngineSignal& signal, SelfEndingSlot slot);
  friend SignalConnection ConnectOneShot(EngineSignal& signal, std::function<void()> job);
  friend SignalConnection ConnectGrouped(EngineSignal& signal, int group, std::function<void()> slot);

  struct Slots;  // the signal library's signal
  std::unique_ptr<Slots> slots_;
};

SignalConnection ConnectPersistent(EngineSignal& signal, std::function<void()> slot);
SignalConnection ConnectSelfEnding(EngineSignal& signal, SelfEndingSlot slot);
SignalConnection ConnectOneShot(EngineSignal& signal, std::function<void()> job);
SignalConnection ConnectGrouped(EngineSignal& signal, int group, std::function<void()> slot);

extern EngineSignal TickSignal;    // tick worker, every 16 ms
extern EngineSignal JobSignal;     // job worker, whenever jobs are connected
extern EngineSignal AuxJobSignal;  // aux worker, about once a second
extern EngineSignal SoundSignal;   // sound thread, every 16 ms

}  // namespace Brel

namespace Torvan {

// The frame update signal, fired on the game thread.
extern Brel::EngineSignal UpdateSignal;

// Fires UpdateSignal; when no slot is left connected afterwards, fires it once more so the signal drops
// the entries of its finished one-shot slots.
void FireUpdateSignal();

}  // namespace Torvan
