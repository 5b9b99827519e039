#include "sound/loop_points.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/files/byte_order.h"
#include "host/package/package_reader.h"

namespace Brel {

namespace {

constexpr std::uint32_t kValueOffset = 16;

}  // namespace

LoopPoints ReadLoopPoints(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return {};
  const std::string loopName = std::string(name, dot) + ".sfl";
  PackageReader reader;
  if (!reader.Open(loopName)) return {};
  const std::uint32_t size = reader.GetSize();
  if (size == 0) return {};
  std::vector<std::uint8_t> bytes(size);
  reader.Read(bytes.data(), size);
  bytes.resize(reader.GetLastCount());

  std::uint32_t start = 0;
  std::uint32_t length = 0;
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    const bool valueInside = i + kValueOffset + 4 <= bytes.size();
    if (std::memcmp(&bytes[i], "cue", 3) == 0) {
      if (valueInside) start = LoadU32(&bytes[i + kValueOffset]);
    } else if (std::memcmp(&bytes[i], "adtl", 4) == 0) {
      if (valueInside) length = LoadU32(&bytes[i + kValueOffset]);
    }
  }
  if (start == 0 || length == 0) return {};
  const std::uint64_t end = std::uint64_t{start} + length;
  if (end > UINT32_MAX) return {};
  return {start, static_cast<std::uint32_t>(end)};
}

}  // namespace Brel
