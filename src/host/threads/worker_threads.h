#pragma once
// The three worker threads and the jobs they run.
//   tick worker  fires Brel::TickSignal every 16 ms, each tick scheduled from the start of the previous
//                one; a late tick is not made up
//   job worker   fires Brel::JobSignal while jobs are connected, otherwise waits (up to 1000 ms) until
//                PostJob wakes it
//   aux worker   fires Brel::AuxJobSignal, then waits up to 1000 ms
// An exception escaping a slot is reported on the debug output and the worker carries on.
//
// Stopping joins each worker after its current firing: a running job finishes first, and jobs posted but
// not yet started stay connected to JobSignal and run once the workers start again.
#include <chrono>
#include <functional>

namespace vemra::platform {
class Window;
}

namespace Brel {

inline constexpr std::chrono::milliseconds kTickPeriod{16};
inline constexpr std::chrono::milliseconds kIdleWait{1000};

// The start-up record the workers take their handles from. Linux has no instance handle.
struct WorkerStartup {
  vemra::platform::Window* window = nullptr;
};

// Publishes the window and starts the tick, job and aux workers, in that order. Does nothing while they run.
void InitializeWorkerThreads(const WorkerStartup& startup);
// Stops and joins the aux, job and tick workers, in that order. Does nothing when they are not running.
void FinalizeWorkerThreads();
bool WorkerThreadsRunning();
// The main window as published at start-up (the input, sound and text-entry modules take it from here).
vemra::platform::Window* WorkerWindow();

// once: runs `job` at the next tick only; otherwise at every tick.
void ConnectTickJob(std::function<void()> job, bool once);
// Queues `job` for the job worker, after the jobs posted before it. Callable from any thread, jobs included.
void PostJob(std::function<void()> job);

}  // namespace Brel
