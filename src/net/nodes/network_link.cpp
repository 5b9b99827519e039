#include "net/nodes/network_link.h"

#include "host/memory/sqrat_shared_pool_allocator.h"

namespace Torvan {

NetworkLink::NetworkLink() : table_(Sqrat::SharedPoolAllocator<NetworkTableDst>::MakeShared()) {}

void NetworkLink::Acknowledge(std::uint32_t revision, std::uint32_t current) {
  if (RevisionAfter(revision, current)) return;
  std::uint32_t held = acknowledged_.load(std::memory_order_relaxed);
  while (RevisionAfter(revision, held) &&
         !acknowledged_.compare_exchange_weak(held, revision, std::memory_order_acq_rel)) {
  }
}

void NetworkLink::Reset() {
  acknowledged_.store(0, std::memory_order_release);
  table_->Clear();
  WithRecentSequences([](auto& sequences) { sequences.clear(); });
}

}  // namespace Torvan
