// The sound players' costs on the sound thread and the game thread, on the null device (no output
// thread, so only the measured work runs): one ring refill against bare ov_read of the same 16 KiB, one
// sound tick with 16 streams and 64 one-shots playing, opening a one-shot Ogg, and a volume group
// pushing its level into 1,000 players.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/threads/engine_signals.h"
#include "sound/ogg.h"
#include "sound/sound_player.h"
#include "sound/sound_system.h"
#include "sound/streaming_sound_player.h"
#include "sound/volume.h"
#include "sound_files.h"

namespace {

namespace audio = vemra::platform::audio;
using vemra::soundgen::Bytes;

constexpr std::uint32_t kChunk = Brel::kStreamChunkBytes;
constexpr std::uint32_t kChunkFrames = kChunk / 4;
constexpr std::uint32_t kTickFrames = 44100 * 16 / 1000;

std::string WriteFile(const std::string& name, const Bytes& bytes) {
  const auto file =
      std::filesystem::temp_directory_path() / ("vemra_bench_" + std::to_string(getpid()) + name);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

const Bytes& OggOf(double seconds) {
  static std::vector<std::pair<double, Bytes>> made;
  for (const auto& [length, bytes] : made)
    if (length == seconds) return bytes;
  const auto frames = static_cast<std::uint32_t>(seconds * 44100);
  made.emplace_back(seconds,
                    vemra::soundgen::EncodeOgg(vemra::soundgen::MakeTone(frames, 2, 44100), 2, 44100));
  return made.back().second;
}

const std::string& MusicPath() {
  static const std::string path = WriteFile("_music.ogg", OggOf(60.0));
  return path;
}

// The null device for one benchmark, with nothing ticking but the benchmark.
class NullDevice {
 public:
  NullDevice() {
    Brel::SoundSettings settings;
    settings.output = Brel::SoundOutput::Null;
    settings.startThread = false;
    Brel::InitializeSound(settings);
  }
  ~NullDevice() {
    Brel::SoundSignal.disconnect_all_slots();
    Brel::SoundSignal();
    Brel::FinalizeSound();
  }
  static void Mix(std::uint32_t frames) { Brel::GetSoundDevice()->Advance(frames); }
};

// A playing ring moved on by one chunk between iterations, so each refill is due and writes a chunk.
void BM_StreamRefill(benchmark::State& state) {
  NullDevice device;
  Brel::Ogg decoder;
  decoder.Open(MusicPath().c_str(), nullptr);
  std::shared_ptr<Brel::SoundBuffer> buffer;
  const Brel::WaveFormatEx format = Brel::DecodedFormat(decoder);
  Brel::CreateSoundBuffer(&buffer, &format, Brel::kStreamRingBytes);
  Brel::DSoundBuffer8 ring(buffer, Brel::kStreamRingBytes, audio::kPlayLooping);
  while (ring.Refill(decoder)) {
  }
  buffer->Play(audio::kPlayLooping);
  std::int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NullDevice::Mix(kChunkFrames);
    if (decoder.Tell() > 55.0) decoder.Seek(0.0);  // decode music, never the silence after its end
    state.ResumeTiming();
    written += ring.Refill(decoder) ? 1 : 0;
  }
  state.counters["chunks_per_refill"] =
      static_cast<double>(written) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StreamRefill)->Unit(benchmark::kMicrosecond);

// vorbisfile alone decoding 16 KiB in 4,096-byte steps, over the same track (from the page cache).
void BM_BareOvRead16KiB(benchmark::State& state) {
  OggVorbis_File file;
  if (ov_fopen(MusicPath().c_str(), &file) != 0) return state.SkipWithError("no track");
  std::vector<char> buffer(kChunk);
  int section = 0;
  for (auto _ : state) {
    std::uint32_t done = 0;
    while (done < kChunk) {
      const long got =
          ov_read(&file, buffer.data() + done, static_cast<int>(std::min<std::uint32_t>(4096, kChunk - done)),
                  0, 2, 1, &section);
      if (got <= 0) {
        state.PauseTiming();
        ov_pcm_seek(&file, 0);
        state.ResumeTiming();
        continue;
      }
      done += static_cast<std::uint32_t>(got);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  ov_clear(&file);
}
BENCHMARK(BM_BareOvRead16KiB)->Unit(benchmark::kMicrosecond);

// One pass of the sound thread (its sleep aside) with 16 streams and 64 one-shots playing; 16 ms of
// output is mixed between passes, outside the measurement.
void BM_SoundTick(benchmark::State& state) {
  NullDevice device;
  const std::string effect = WriteFile("_effect.ogg", OggOf(1.0));
  std::vector<std::unique_ptr<Brel::StreamingSoundPlayer>> streams;
  for (int i = 0; i < 16; ++i) {
    streams.push_back(std::make_unique<Brel::StreamingSoundPlayer>());
    streams.back()->Open(MusicPath().c_str(), nullptr);
    streams.back()->Play();
  }
  std::vector<std::unique_ptr<Brel::SoundPlayer>> effects;
  for (int i = 0; i < 64; ++i) {
    effects.push_back(std::make_unique<Brel::SoundPlayer>());
    effects.back()->Open(effect.c_str(), nullptr);
    effects.back()->GetBuffer()->Buffer().Play(audio::kPlayLooping);
  }
  for (auto _ : state) {
    state.PauseTiming();
    NullDevice::Mix(kTickFrames);
    state.ResumeTiming();
    Brel::RunSoundTick();
  }
  std::filesystem::remove(effect);
}
BENCHMARK(BM_SoundTick)->Unit(benchmark::kMicrosecond);

// Opening a one-shot decodes the whole sound: 1 s of 44.1 kHz stereo Ogg.
void BM_OneShotOpenOgg(benchmark::State& state) {
  NullDevice device;
  const std::string effect = WriteFile("_one_second.ogg", OggOf(1.0));
  Brel::SoundPlayer player;
  for (auto _ : state) benchmark::DoNotOptimize(player.Open(effect.c_str(), nullptr));
  std::filesystem::remove(effect);
}
BENCHMARK(BM_OneShotOpenOgg)->Unit(benchmark::kMillisecond);

// A group's new volume reaching 1,000 players that each hold a device buffer.
void BM_PropagateToThousandPlayers(benchmark::State& state) {
  NullDevice device;
  const std::string click =
      WriteFile("_click.wav",
                vemra::soundgen::MakeRiffWave(
                    {2, 16, 44100}, vemra::soundgen::ToPcm(vemra::soundgen::MakeTone(441, 2, 44100), 16)));
  auto group = std::make_shared<Brel::VolumeController>();
  std::vector<std::shared_ptr<Brel::SoundPlayer>> players;
  for (int i = 0; i < 1000; ++i) {
    players.push_back(std::make_shared<Brel::SoundPlayer>());
    players.back()->Open(click.c_str(), nullptr);
    group->Add(players.back());
  }
  float level = 0.5f;
  for (auto _ : state) {
    group->SetVolume(level);
    level = level == 0.5f ? 0.25f : 0.5f;
  }
  std::filesystem::remove(click);
}
BENCHMARK(BM_PropagateToThousandPlayers)->Unit(benchmark::kMicrosecond);

}  // namespace
