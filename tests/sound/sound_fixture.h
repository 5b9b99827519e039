#pragma once
// Sound files made at test time in a fresh folder, opened as plain files (no package set).
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/debug_output.h"
#include "support/temp_folder.h"
#include "sound_files.h"

namespace vemra::testing {

using soundgen::Bytes;

class SoundFiles {
 public:
  // Writes `bytes` as `name` in the folder and returns its full path.
  std::string Write(const std::string& name, const Bytes& bytes) const { return folder_.Write(name, bytes); }
  std::string PathOf(const std::string& name) const { return folder_ / name; }

 private:
  TempFolder folder_;
};

// Collects debug output for one test.
class DebugLines {
 public:
  DebugLines() {
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) {
      std::lock_guard lock(mutex_);
      text_ += text;
    });
  }
  ~DebugLines() { vemra::platform::RemoveDebugOutputSink(); }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;
  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// The bytes a looping stream delivers from its start: the sound up to the loop end, then the loop
// over and over.
inline std::vector<std::uint8_t> LoopedStream(const std::uint8_t* sound, std::size_t loopStart,
                                              std::size_t loopEnd, std::size_t count) {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = sound[i < loopEnd ? i : loopStart + (i - loopStart) % (loopEnd - loopStart)];
  return out;
}

}  // namespace vemra::testing
