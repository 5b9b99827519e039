#pragma once
// The process-wide sound device, its buffer factory and the sound thread.
//
// The sound thread is the clock of the sound players: every pass it counts a tick, fires
// Brel::SoundSignal (streaming refills and fades are its slots) and fires it once more when no slot is
// left, then sleeps 16 ms. A slot that throws is reported on the debug output and the thread goes on.
//
// Shutdown, in this order: StopSoundThread (clears the run flag, joins), disconnect every slot of
// SoundSignal, fire it once, FinalizeSound (releases the primary buffer, then the device, which closes
// the output).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/sound_buffer.h"
#include "platform/audio/sound_device.h"
#include "platform/audio/sound_types.h"

namespace Brel {

using SoundBuffer = vemra::platform::audio::SoundBuffer;
using SoundResult = vemra::platform::audio::Result;
using WaveFormatEx = vemra::platform::audio::WaveFormatEx;

inline constexpr std::uint8_t kSoundPrimaryBuffer = 0x1;  // settings flag: make and play the primary buffer

enum class SoundOutput {
  Sdl,   // SDL2 audio (the default playback device; headless, SDL's dummy or disk driver)
  Null,  // no device: a manual clock mixes into a capture buffer (tests, measurements)
};

struct SoundSettings {
  std::uint8_t flags = 0;  // start-up leaves it 0: no primary buffer
  SoundOutput output = SoundOutput::Sdl;
  bool startThread = true;  // false: nothing ticks but RunSoundTick (tests tick by hand)
};

// Main thread, once: creates the device, optionally the primary buffer, then starts the sound thread
// (unless the settings say not to).
// False, with the reason in `error`, when a step fails; the thread runs only when every step succeeded.
bool InitializeSound(const SoundSettings& settings, std::string* error = nullptr);
// Main thread, after the sound thread has been joined. Safe when nothing was created. The tick
// counter starts again from 0.
void FinalizeSound();
// Clears the run flag and joins the sound thread when it is joinable.
void StopSoundThread();
bool SoundThreadRunning();

// One secondary buffer in `format`, of `bytes` bytes; `out` is written only on success. Without a
// device: a negative result and nothing made.
SoundResult CreateSoundBuffer(std::shared_ptr<SoundBuffer>* out, const WaveFormatEx* format,
                              std::uint32_t bytes);

// The sound thread's tick counter; written only by the thread that runs the ticks.
std::uint32_t SoundTickCount();
// One pass of the sound thread without its sleep: count, fire, fire again when no slot is left.
// Returns the number of firings (1 or 2).
int RunSoundTick();

// The device, for its driver name, its output rate and (null output) its manual clock. Null when none.
vemra::platform::audio::SoundDevice* GetSoundDevice();

}  // namespace Brel
