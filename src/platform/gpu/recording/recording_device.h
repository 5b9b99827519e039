#pragma once

// A backend without a GPU: it validates every call like the GL backend, keeps the bound state, keeps
// resource contents in memory (maps, copies and updates work on them) and writes one log line per
// call, so tests of drawing code can check what was bound and issued without pixels.
//
// Log lines name objects by kind and creation number ("buffer#1", "blend#4"; "null" for none):
//   CreateBuffer buffer#1            SetVertexBuffer 0 buffer#1 stride=12 offset=0
//   Draw 4 0                         DrawIndexed 6 0 0          Map buffer#1 WriteDiscard
// Binding calls log their name and the object(s) bound; see recording_device.cpp for every format.

#include "platform/gpu/device.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vemra::gpu {

class CallLog {
 public:
  const std::vector<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  // Gives `object` the next number of its kind and returns the name ("buffer#3").
  std::string Name(const void* object, const char* kind);
  std::string NameOf(const void* object) const;

 private:
  std::vector<std::string> lines_;
  std::unordered_map<const void*, std::string> names_;
  uint32_t nextNumber_ = 1;
};

struct RecordingDeviceSet : DeviceSet {
  std::shared_ptr<CallLog> log;
};

// desc.width and desc.height must be non-zero (there is no window to take them from).
RecordingDeviceSet CreateRecordingDeviceSet(const SwapChainDesc& desc);

// The bytes a recording buffer holds, for tests.
const std::vector<uint8_t>& RecordedContents(const Buffer& buffer);

}  // namespace vemra::gpu
