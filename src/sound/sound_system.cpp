#include "sound/sound_system.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "host/crash/crash_signal_stack.h"
#include "host/threads/engine_signals.h"
#include "host/threads/reporting_failures.h"
#include "platform/system/sleep.h"
#include "platform/system/thread_name.h"
#include "platform/system/thread_priority.h"

namespace Brel {

namespace {

namespace audio = vemra::platform::audio;

constexpr std::uint32_t kSoundPeriodMs = 16;

struct SoundState {
  std::mutex mutex;  // guards device and primary against buffer creation from other threads
  std::unique_ptr<audio::SoundDevice> device;
  std::shared_ptr<audio::SoundBuffer> primary;
  std::atomic<bool> running{false};
  std::atomic<std::uint32_t> ticks{0};
  std::thread thread;
};

SoundState& State() {
  static SoundState state;
  return state;
}

void FireSoundSignal() {
  RunReportingFailures("sound job failed", [] { SoundSignal(); });
}

void SoundThreadMain() {
  vemra::platform::SetCurrentThreadName("vemra-sound");
  const ThreadCrashStack crashStack;  // a runaway slot's overflow still gets its record
  vemra::platform::RaiseCurrentThreadPriority();
  SoundState& state = State();
  while (state.running.load(std::memory_order_relaxed)) {
    RunSoundTick();
    vemra::platform::SleepMs(kSoundPeriodMs);
  }
}

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

}  // namespace

bool InitializeSound(const SoundSettings& settings, std::string* error) {
  SoundState& state = State();
  std::unique_lock lock(state.mutex);
  if (state.device) return Fail(error, "the sound device is already open");
  std::string reason;
  state.device = settings.output == SoundOutput::Null ? audio::SoundDevice::OpenNull()
                                                      : audio::SoundDevice::OpenSdl(&reason);
  if (!state.device) return Fail(error, reason);
  if (audio::Failed(state.device->SetCooperativeLevel(audio::kLevelPriority)) &&
      audio::Failed(state.device->SetCooperativeLevel(audio::kLevelNormal)))
    return Fail(error, "no cooperative level");
  if (settings.flags & kSoundPrimaryBuffer) {
    if (audio::Failed(state.device->CreatePrimaryBuffer(&state.primary)))
      return Fail(error, "no primary buffer");
    state.primary->Play(audio::kPlayLooping);
  }
  lock.unlock();
  if (!settings.startThread) return true;
  state.running = true;
  state.thread = std::thread(SoundThreadMain);
  return true;
}

void FinalizeSound() {
  SoundState& state = State();
  std::lock_guard lock(state.mutex);
  state.primary.reset();
  state.device.reset();
  state.ticks.store(0, std::memory_order_relaxed);
}

void StopSoundThread() {
  SoundState& state = State();
  state.running = false;
  if (state.thread.joinable()) state.thread.join();
}

bool SoundThreadRunning() { return State().thread.joinable(); }

SoundResult CreateSoundBuffer(std::shared_ptr<SoundBuffer>* out, const WaveFormatEx* format,
                              std::uint32_t bytes) {
  if (!out || !format) return audio::kInvalidParam;
  SoundState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.device) return audio::kNoDriver;
  std::shared_ptr<SoundBuffer> buffer;
  const SoundResult result = state.device->CreateSoundBuffer(*format, bytes, &buffer);
  if (!audio::Failed(result)) *out = std::move(buffer);
  return result;
}

std::uint32_t SoundTickCount() { return State().ticks.load(std::memory_order_relaxed); }

int RunSoundTick() {
  State().ticks.fetch_add(1, std::memory_order_relaxed);
  FireSoundSignal();
  // Firing again with no slot left lets the signal drop the entries of slots that ended themselves.
  if (!SoundSignal.empty()) return 1;
  FireSoundSignal();
  return 2;
}

audio::SoundDevice* GetSoundDevice() {
  SoundState& state = State();
  std::lock_guard lock(state.mutex);
  return state.device.get();
}

}  // namespace Brel
