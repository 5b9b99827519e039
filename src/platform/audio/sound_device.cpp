#include "platform/audio/sound_device.h"

#include <SDL2/SDL.h>

#include <chrono>

namespace vemra::platform::audio {

namespace {

// SDL's audio thread: mixes straight into SDL's buffer. A buffer that took longer to mix than it
// plays would have run the device dry.
void FillOutput(void* userdata, Uint8* stream, int length) {
  auto* mixer = static_cast<Mixer*>(userdata);
  const auto frames = static_cast<std::uint32_t>(length / 4);
  const auto start = std::chrono::steady_clock::now();
  mixer->Mix(reinterpret_cast<std::int16_t*>(stream), frames);
  const auto took = std::chrono::steady_clock::now() - start;
  if (took > std::chrono::microseconds(std::uint64_t{frames} * 1000000 / mixer->OutputRate()))
    mixer->CountUnderrun();
}

}  // namespace

SoundDevice::SoundDevice(std::shared_ptr<Mixer> mixer, std::string driverName, std::uint32_t sdlDevice)
    : mixer_(std::move(mixer)), driverName_(std::move(driverName)), sdlDevice_(sdlDevice) {}

std::unique_ptr<SoundDevice> SoundDevice::OpenSdl(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  auto mixer = std::make_shared<Mixer>(kOutputRate);
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kOutputRate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kOutputBufferFrames;
  wanted.callback = FillOutput;
  wanted.userdata = mixer.get();
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the hardware takes, so the mixer always sees this format.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  std::unique_ptr<SoundDevice> result(new SoundDevice(std::move(mixer), driver ? driver : "unknown", device));
  SDL_PauseAudioDevice(device, 0);
  return result;
}

std::unique_ptr<SoundDevice> SoundDevice::OpenNull(std::uint32_t rate) {
  return std::unique_ptr<SoundDevice>(new SoundDevice(std::make_shared<Mixer>(rate), "null", 0));
}

SoundDevice::~SoundDevice() {
  if (sdlDevice_ != 0) {
    SDL_CloseAudioDevice(sdlDevice_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

Result SoundDevice::SetCooperativeLevel(std::uint32_t level) {
  return level == kLevelNormal || level == kLevelPriority ? kOk : kInvalidParam;
}

Result SoundDevice::CreateSoundBuffer(const WaveFormatEx& format, std::uint32_t bytes,
                                      std::shared_ptr<SoundBuffer>* out) {
  if (!out) return kInvalidParam;
  if (!IsPlayableFormat(format)) return kBadFormat;
  if (bytes < kMinBufferBytes || bytes > kMaxBufferBytes) return kInvalidParam;
  try {
    *out = std::make_shared<SoundBuffer>(mixer_, format, bytes, false);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kOk;
}

Result SoundDevice::CreatePrimaryBuffer(std::shared_ptr<SoundBuffer>* out) {
  if (!out) return kInvalidParam;
  WaveFormatEx format;
  format.formatTag = kFormatPcm;
  format.channels = 2;
  format.samplesPerSec = mixer_->OutputRate();
  format.bitsPerSample = 16;
  format.blockAlign = 4;
  format.avgBytesPerSec = format.samplesPerSec * 4;
  *out = std::make_shared<SoundBuffer>(mixer_, format, kOutputBufferFrames * 4, true);
  return kOk;
}

bool SoundDevice::Advance(std::uint32_t frames) {
  if (sdlDevice_ != 0) return false;
  const std::size_t start = captured_.size();
  captured_.resize(start + 2 * std::size_t{frames});
  mixer_->Mix(captured_.data() + start, frames);
  return true;
}

}  // namespace vemra::platform::audio
