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
#include <boost/signals2/signal.hpp>
#include <functional>

namespace Brel {

using EngineSignal = boost::signals2::signal<void()>;
using SignalConnection = boost::signals2::connection;
using SelfEndingSlot = std::function<void(const SignalConnection& self)>;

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
