// Replay files, whole and header only, and the framing of the header script recorders store.
#include "fuzz_support.h"
#include "input/replay/input_recorder.h"
#include "input/replay/replay_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzz::EnterScratchFolder();
  vemra::fuzz::WriteInput(data, size);
  Brel::InputRecorder recorder;
  if (recorder.Load(vemra::fuzz::kInputName, vemra::fuzz::kReplayVersion)) {
    // What a replay does with a loaded file: play every track to its end.
    for (std::int32_t index = 0; index < recorder.TrackCount(); ++index) {
      Brel::InputRecorder::Device* track = recorder.Track(index);
      if (track == nullptr) continue;
      std::uint16_t words[64];
      for (std::int32_t from = 0; from < track->Count(); from += 64) track->Read(words, from, from + 64);
    }
    std::uint8_t header[64];
    recorder.GetHeader(header, sizeof header);
  }
  Torvan::ReplayHeaderImage(data, size);
  Torvan::ReadReplayHeaderImage(vemra::fuzz::kInputName, vemra::fuzz::kReplayVersion);
  Brel::InputRecorder headerOnly;
  headerOnly.LoadHeader(vemra::fuzz::kInputName, vemra::fuzz::kReplayVersion);
  return 0;
}
