#include "effects/runtime/graphics/draw_list.h"

#include "effects/runtime/core/logger.h"

#include <algorithm>
#include <vector>

namespace Ov {

void cDrawList::add(std::uint8_t, std::uint16_t order, std::uint32_t cameraMask, DrawFunction function,
                    Object* object) {
  std::unique_lock<std::mutex> guard(mutex_);
  const std::uint32_t sequence = count;
  if (count < 0xFFFFu) ++count;  // the count saturates rather than wrapping back into the table
  if (sequence >= kCapacity) {
    guard.unlock();
    if (sLogger* logger = sLogger::Instance()) logger->warning("cDrawList::add: Overflow");
    return;
  }
  entries[sequence] = {std::uint32_t(order) * kCapacity + sequence, cameraMask, function, object};
}

void cDrawList::drain() {
  // Taken out first: a drawn object may register again, into the emptied list.
  std::vector<Entry> pending;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    const std::uint32_t stored = std::min<std::uint32_t>(count, kCapacity);
    pending.assign(entries.begin(), entries.begin() + stored);
    std::fill(entries.begin(), entries.begin() + stored, Entry{});
    count = 0;
  }
  std::sort(pending.begin(), pending.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  for (const Entry& entry : pending)
    if (entry.object != nullptr && entry.function != nullptr) (entry.object->*entry.function)();
}

}  // namespace Ov
