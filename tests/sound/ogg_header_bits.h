#pragma once
// The header packets of an encoder-made Ogg Vorbis file, read and changed in place in the file's pages
// with their checksums made good again, so a change reaches the decoder as a sound page would.
#include <array>
#include <cstdint>

#include "sound_files.h"

namespace vemra::testing {

// The identification, comment and setup packets of the file's first stream.
std::array<soundgen::Bytes, 3> ReadOggHeaders(const soundgen::Bytes& file);

// Sets `bits` bits (up to 32) of header packet `packet` (0 to 2), from bit `at` on, least significant
// first as Vorbis packs them, to `value`, and sets the checksum of every page that changed.
void SetOggHeaderBits(soundgen::Bytes& file, int packet, std::uint64_t at, unsigned bits,
                      std::uint32_t value);

// The file with every page given serial number `serial`, so that it can follow another file as the
// next link of a chained stream.
soundgen::Bytes WithSerial(const soundgen::Bytes& file, std::uint32_t serial);

// `bits` bits of a packet from bit `at`, least significant first.
std::uint32_t PacketBits(const soundgen::Bytes& packet, std::uint64_t at, unsigned bits);

// The file with one byte of its setup header changed: the first codeword length of its first
// codebook, one longer or shorter, so the book's Huffman tree no longer fills its code space. Debian's
// libvorbis 1.3.7 opens such a file and then divides by zero in its residue decoder.
soundgen::Bytes WithUnfinishedCodebook(const soundgen::Bytes& file);

}  // namespace vemra::testing
