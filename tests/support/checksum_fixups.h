// Fuzzers mutate bytes blindly, so a changed byte inside an Ogg page or a PNG chunk almost always breaks
// its checksum and the reader drops the input before any decoder sees it. These put the checksums back
// after mutation, so the mutations reach the decoders.
#pragma once

#include <cstdint>
#include <span>

namespace vemra::test {

// Recomputes the CRC of every whole Ogg page found in `bytes` (wherever "OggS" starts one, as a reader
// resynchronising would find it). A page cut short by the end of the bytes is left alone.
void FixOggPageChecksums(std::span<std::uint8_t> bytes);

// When `bytes` start with the PNG signature, recomputes the CRC of every chunk in turn, up to the first
// chunk whose length runs past the end of the bytes. Anything else is left alone.
void FixPngChunkChecksums(std::span<std::uint8_t> bytes);

}  // namespace vemra::test
