#include "net/transport/drop_counters.h"

#include <string>

#include "platform/services/debug_output.h"

namespace Brel::Net {

std::string_view DropReasonName(DropReason reason) {
  switch (reason) {
    case DropReason::kUnknownType: return "unknown type";
    case DropReason::kLength: return "length";
    case DropReason::kSlot: return "slot";
    case DropReason::kSender: return "sender";
    case DropReason::kToken: return "token";
    case DropReason::kState: return "state";
    case DropReason::kNamedEndpoint: return "named endpoint";
    case DropReason::kRateLimited: return "rate limited";
    case DropReason::kUnhandled: return "unhandled";
    case DropReason::kSendFailed: return "send failed";
    case DropReason::kReceiveFailed: return "receive failed";
    case DropReason::kSession: return "session";
    case DropReason::kNoRoom: return "no room";
    case DropReason::kCount: break;
  }
  return "?";
}

void DropCounters::Count(DropReason reason, std::uint32_t now) {
  const int i = static_cast<int>(reason);
  const std::uint64_t count = counts_[i].fetch_add(1, std::memory_order_relaxed) + 1;
  std::uint32_t last = lastLine_[i].load(std::memory_order_relaxed);
  const bool due = !lineWritten_[i].load(std::memory_order_relaxed) || now - last >= 1000;
  // One thread wins the line of this second; the others only count.
  if (!due || !lastLine_[i].compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
  lineWritten_[i].store(true, std::memory_order_relaxed);
  vemra::platform::WriteDebugOutput("UDP: dropped (" + std::string(DropReasonName(reason)) + "), " +
                                    std::to_string(count) + " so far\n");
}

std::uint64_t DropCounters::Total() const {
  std::uint64_t total = 0;
  for (const auto& count : counts_) total += count.load(std::memory_order_relaxed);
  return total;
}

}  // namespace Brel::Net
