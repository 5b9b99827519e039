#pragma once

// The debug-output channel (the stand-in for OutputDebugStringA). Text goes to stderr as given (no
// newline is added) unless a sink is installed, in which case the sink receives it instead. Calls may
// come from any thread; they are serialised, and a sink is never called after RemoveDebugOutputSink
// returns. A sink must not write debug output itself.

#include <functional>
#include <string_view>

namespace vemra::platform {

using DebugOutputSink = std::function<void(std::string_view text)>;

void WriteDebugOutput(std::string_view text);

// Routes debug output to sink instead of stderr, replacing any sink installed before.
void InstallDebugOutputSink(DebugOutputSink sink);

// Routes debug output back to stderr.
void RemoveDebugOutputSink();

}  // namespace vemra::platform
