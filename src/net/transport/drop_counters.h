#pragma once
// Datagrams the transport dropped or could not send, counted by reason. The debug output gets at most
// one line per reason a second, so a flood cannot flood the log as well.
#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace Brel::Net {

enum class DropReason : int {
  kUnknownType,    // types 10, 14 and 20-255, and empty datagrams
  kLength,         // length or endpoint family wrong for the type
  kSlot,           // slot index at or beyond maxPeers
  kSender,         // not from the endpoint the packet must come from
  kToken,          // token of another connect attempt
  kState,          // the record is not in a state that takes the packet
  kNamedEndpoint,  // an endpoint inside the packet that must not be sent to
  kRateLimited,    // a source asking for more answers than it may
  kUnhandled,      // no join protocol installed for the type
  kSendFailed,     // a send the network refused
  kReceiveFailed,  // a receive that ended with an error
  kSession,        // a join request or join data of another game
  kNoRoom,         // join data for which no slot may be taken
  kCount
};

std::string_view DropReasonName(DropReason reason);

class DropCounters {
 public:
  // `now` in milliseconds, for the rate of debug lines.
  void Count(DropReason reason, std::uint32_t now);
  std::uint64_t Get(DropReason reason) const {
    return counts_[static_cast<int>(reason)].load(std::memory_order_relaxed);
  }
  std::uint64_t Total() const;

 private:
  static constexpr int kReasons = static_cast<int>(DropReason::kCount);
  std::array<std::atomic<std::uint64_t>, kReasons> counts_{};
  std::array<std::atomic<std::uint32_t>, kReasons> lastLine_{};
  std::array<std::atomic<bool>, kReasons> lineWritten_{};
};

}  // namespace Brel::Net
