#pragma once
// Blocks of up to 65535 bytes (join data, accept and reject replies) travel in chunks of 512 bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Brel::Net {

inline constexpr std::size_t kFragmentChunkSize = 512;
inline constexpr std::size_t kMaxBlockSize = 65535;

struct FragmentHeader {
  std::uint16_t offset = 0;
  std::uint16_t end = 0;
  std::uint16_t total = 0;
  std::uint8_t index = 0;
  std::uint8_t count = 0;

  friend bool operator==(const FragmentHeader&, const FragmentHeader&) = default;
};

// 1 for an empty block, which travels as one fragment with an empty chunk.
std::uint8_t FragmentCount(std::size_t total);
// Fragment `index` of a block of `total` bytes (total at most kMaxBlockSize).
FragmentHeader FragmentAt(std::size_t total, std::uint8_t index);
// Whether the header is the one FragmentAt gives for its total and index: a fragment whose offset, end
// or count disagree with its index would let one block's bytes land in another's place.
bool IsWellFormed(const FragmentHeader& fragment);

// Each fragment of `block` as one datagram: `encode(fragment, chunk, out)` writes it into `out`, which
// has room for `headerSize` bytes and the chunk, and returns its length.
template <class Encode>
std::vector<std::vector<std::uint8_t>> EncodeBlock(std::span<const std::uint8_t> block,
                                                   std::size_t headerSize, Encode encode) {
  const std::uint8_t count = FragmentCount(block.size());
  std::vector<std::vector<std::uint8_t>> datagrams(count);
  for (std::uint8_t i = 0; i < count; ++i) {
    const FragmentHeader fragment = FragmentAt(block.size(), i);
    const auto chunk = block.subspan(fragment.offset, std::size_t{fragment.end} - fragment.offset);
    datagrams[i].resize(headerSize + chunk.size());
    datagrams[i].resize(encode(fragment, chunk, datagrams[i].data()));
  }
  return datagrams;
}

// Reassembles one block; the first accepted fragment starts it.
class FragmentAssembler {
 public:
  enum class Result { kDropped, kAdded, kComplete };

  // `chunk` holds fragment.end - fragment.offset bytes. A fragment that is not well formed, or whose
  // total or count differ from the block's, is dropped.
  Result Add(const FragmentHeader& fragment, std::span<const std::uint8_t> chunk);
  // Forgets the block: the next fragment starts a new one.
  void Reset();

  bool Started() const { return !mask_.empty(); }
  bool Complete() const;
  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
  std::vector<std::uint32_t> mask_;
  std::uint8_t count_ = 0;
};

}  // namespace Brel::Net
