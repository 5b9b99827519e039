#pragma once

// The package file ("BRPK"). All integers little-endian; L is the key's block size (64).
//
//   0       4       magic "BRPK"
//   4       1       unused byte
//   5       L       header block: u32 folder count D
//           D*L     folder records, one block each: u32 folder hash, u32 file count      (D > 0 only)
//           L       name-list sizes block: u32 packed size, u32 unpacked size, u32 M     (D > 0 only)
//           M*L     name blocks: each carries the next L/2 bytes of the zlib name list    (D > 0 only)
//           L       entry header block: u32 entry count E (E > 0)
//           3E*L    entry records, blocks A, B, C per entry
//   data start      file data; an entry's data lies at data start + its stored offset
//
// Index block: the L bytes are one big-endian integer c; the plain block c^e mod n (L big-endian bytes)
// must read 00 01, at least eight FF, 00, then the payload (so a payload is at most L - 11 bytes).
//
// Name list: zero-terminated file names without folder, handed to the folders in ascending unsigned
// folder-hash order, each folder taking as many names as its file count. Folder hash: HashDirectory of
// the folder name (0 for the package root).
//
// Entry record, with A0 A1, B0 B1 the first payload words of A and B and C0..C3 the 16 payload bytes of C:
//   size = A0 ^ C0, offset = (A1 ^ C1) + data start, name key = B0 ^ C2, content hash = B1 ^ C3,
//   per-file key = the 16 bytes of C. The name key is 0 - HashPath(name relative to the package).
//
// Entry data is scrambled with the key negated word by word (K, 16 bytes): stored C[p] = plain[p] for
// p < 4, else plain[p] ^ K[p mod 16] ^ C[p - 4].

#include <cstdint>

#include "host/files/byte_order.h"

namespace Brel {

inline constexpr char kPackageMagic[4] = {'B', 'R', 'P', 'K'};
inline constexpr std::uint32_t kPackageHeaderSize = 5;      // magic and the unused byte
inline constexpr std::uint32_t kBlockPaddingOverhead = 11;  // 00 01, eight FF, 00
inline constexpr std::uint32_t kMinBlockPadding = 8;
inline constexpr std::uint32_t kEntryKeySize = 16;
// The block sizes this code accepts: large enough for every record, small enough to bound the work.
inline constexpr std::uint32_t kMinIndexBlockSize = 32;
inline constexpr std::uint32_t kMaxIndexBlockSize = 512;

inline std::uint32_t NameBlockPayloadSize(std::uint32_t blockSize) { return blockSize / 2; }

// Words of the per-file key as readers use them: each stored word negated (mod 2^32).
inline void NegateKeyWords(const std::uint8_t stored[kEntryKeySize], std::uint8_t negated[kEntryKeySize]) {
  for (std::uint32_t i = 0; i < kEntryKeySize; i += 4) StoreU32(negated + i, 0u - LoadU32(stored + i));
}

}  // namespace Brel
