#pragma once
// Endpoints seen recently, each with the time it was last seen, forgotten after `maxAge` ms. Bounded:
// when full, the entries past their age go, and then the one seen longest ago. Receiving thread only.
#include <cstddef>
#include <cstdint>
#include <map>

#include "net/transport/endpoint.h"

namespace Brel::Net {

class RecentEndpoints {
 public:
  RecentEndpoints(std::uint32_t maxAge, std::size_t capacity) : maxAge_(maxAge), capacity_(capacity) {}

  void Remember(const Endpoint& endpoint, std::uint32_t now);
  bool Contains(const Endpoint& endpoint, std::uint32_t now) const;
  std::size_t Size() const { return seen_.size(); }

 private:
  void MakeRoom(std::uint32_t now);

  std::uint32_t maxAge_;
  std::size_t capacity_;
  std::map<Endpoint, std::uint32_t> seen_;
};

// At most `perSecond` answers to one source in each second that starts with its first request.
class AnswerLimiter {
 public:
  AnswerLimiter(std::uint32_t perSecond, std::size_t capacity) : perSecond_(perSecond), capacity_(capacity) {}

  // Whether the source may have one more answer now; counts it when it may.
  bool Allow(const Endpoint& source, std::uint32_t now);

 private:
  struct Window {
    std::uint32_t start = 0;
    std::uint32_t answers = 0;
  };
  std::uint32_t perSecond_;
  std::size_t capacity_;
  std::map<Endpoint, Window> windows_;
};

}  // namespace Brel::Net
