#pragma once
// Torvan::NetworkTableSrc: the writing side of a replicated table. Scripts use it like a table of
// integers, floats, bools and strings; every change takes the next revision and stamps it on the slot,
// so the owning node can send each peer an update image of what changed after the revision the peer
// last acknowledged.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/zlib_buffer.h"
#include "net/tables/replicated_value.h"

namespace Torvan {

class NetworkTableSrc : public std::enable_shared_from_this<NetworkTableSrc> {
 public:
  NetworkTableSrc() = default;
  NetworkTableSrc(const NetworkTableSrc&) = delete;
  NetworkTableSrc& operator=(const NetworkTableSrc&) = delete;
  virtual ~NetworkTableSrc();

  enum class Assignment {
    kNewSlot,  // `<-`: always a change
    kPlain,    // `=`: no change when the slot's value compares equal
  };

  // Stores `value` under `key`. Nullopt on success (changed or not); otherwise the text of the script
  // error, the table unchanged: a key or string over 255 bytes, or more keys or bytes than a peer's
  // replica takes.
  std::optional<std::string> Assign(std::string_view key, const ReplicatedValue& value,
                                    Assignment assignment);
  // The slot's value; nullopt for a key never assigned.
  std::optional<ReplicatedValue> Find(std::string_view key) const;

  // The update image of every slot changed after revision `since` (unsigned comparison), packed into
  // out. When it does not fit, the image covers the changes in revision order up to the largest
  // revision whose image fits. *upTo gets the revision the image brings a replica to (the image's own),
  // which the peer acknowledges. Returns the image's length, or 0 when not even one change fits.
  int BuildUpdate(std::uint8_t* out, int capacity, std::uint32_t since, std::uint32_t* upTo);

  std::uint32_t Revision() const;
  // Called after every change, with the table's lock held: it must not touch the table.
  void SetChangeFunction(std::function<void()> function);

 private:
  struct Slot {
    std::uint32_t revision = 0;
    ReplicatedValue value;
  };
  using SlotMap = std::map<std::string, Slot, std::less<>>;
  struct Change {
    std::uint32_t revision;
    const SlotMap::value_type* slot;
  };

  // Builds the raw image of the changes in byKey_ up to revision upTo into raw_.
  void BuildRawImage(std::uint32_t upTo);

  std::uint32_t revision_ = 0;
  SlotMap slots_;
  mutable std::mutex lock_;
  std::function<void()> changeFunction_;
  std::size_t bytes_ = 0;  // keys and values held, against kMaxReplicaBytes
  // Each slot under the revision of its last change, so an update visits only what changed.
  std::map<std::uint32_t, const SlotMap::value_type*> changes_;
  // BuildUpdate's changes after `since`: in key order, and their revisions in revision order.
  std::vector<Change> byKey_;
  std::vector<std::uint32_t> revisions_;
  std::vector<std::uint8_t> raw_;
  Brel::ZCompressor compressor_;
};

}  // namespace Torvan
