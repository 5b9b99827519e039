#include "platform/services/debug_output.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace vemra::platform {

namespace {

// The sink and the lock that serialises every write; the only process-wide state of this channel.
struct DebugOutputChannel {
  std::mutex mutex;
  DebugOutputSink sink;
};

DebugOutputChannel& Channel() {
  static DebugOutputChannel channel;
  return channel;
}

}  // namespace

void WriteDebugOutput(std::string_view text) {
  DebugOutputChannel& channel = Channel();
  std::lock_guard lock(channel.mutex);
  if (channel.sink) {
    channel.sink(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void InstallDebugOutputSink(DebugOutputSink sink) {
  DebugOutputChannel& channel = Channel();
  std::lock_guard lock(channel.mutex);
  channel.sink = std::move(sink);
}

void RemoveDebugOutputSink() { InstallDebugOutputSink(nullptr); }

}  // namespace vemra::platform
