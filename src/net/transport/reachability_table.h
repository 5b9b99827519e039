#pragma once
// The server side's knowledge of knocking endpoints: how often each knocked and whether another peer has
// shown it can be reached. An entry lasts 60 s after it was last touched; the table is bounded, so a
// stream of forged senders pushes out only the entries seen longest ago. Receiving thread only.
#include <cstddef>
#include <cstdint>
#include <map>

#include "net/transport/endpoint.h"

namespace Brel::Net {

class ReachabilityTable {
 public:
  static constexpr std::uint32_t kEntryLifetime = 60000;

  struct Entry {
    std::uint32_t knocks = 0;     // 1 for each connected peer at each join request
    std::uint32_t requests = 0;   // join requests
    bool introduceAgain = false;  // at its next request: it has just been found reachable
    std::uint8_t reachable = 0;
    std::uint32_t lastSeen = 0;
  };

  explicit ReachabilityTable(std::size_t capacity) : capacity_(capacity) {}

  // The endpoint's entry, made when missing or expired, marked seen now.
  Entry& Touch(const Endpoint& endpoint, std::uint32_t now);
  // The live entry of the endpoint, or null.
  const Entry* Find(const Endpoint& endpoint, std::uint32_t now) const;
  Entry* FindMutable(const Endpoint& endpoint, std::uint32_t now) {
    return const_cast<Entry*>(static_cast<const ReachabilityTable*>(this)->Find(endpoint, now));
  }
  void SetCapacity(std::size_t capacity) { capacity_ = capacity; }
  std::size_t Size() const { return entries_.size(); }

 private:
  std::size_t capacity_;
  std::map<Endpoint, Entry> entries_;
};

}  // namespace Brel::Net
