#pragma once
// The Vorbis I header rules, checked before libvorbis sees a header. libvorbis accepts a setup header
// whose codeword lengths do not make a whole Huffman tree and then divides by zero in its residue
// decoder on the first audio packet; the rules here refuse that while the header is still bytes, and
// with it every value audio decoding would divide or step by, or index with: a codebook, floor,
// residue, mapping or channel number past its count, a zero dimension, a classbook too small for its
// classification words, a lookup table that cannot be built, reserved types and fields.
//
// A header packet is a type byte, "vorbis", then fields packed least significant bit first. The
// setup header holds, in order: codebooks, time placeholders, floors, residues, mappings, modes and
// a framing bit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Brel {

// Where each part of a setup header starts (a bit offset into the packet) and the values its
// users are checked against; filled as far as the header could be read.
struct VorbisSetup {
  struct Codebook {
    std::uint64_t bit = 0;
    std::uint32_t dimensions = 0;
    std::uint32_t entries = 0;
    std::uint32_t usedEntries = 0;
    std::uint32_t lookupType = 0;
  };
  struct Residue {
    std::uint64_t bit = 0;
    std::uint32_t type = 0;
    std::uint32_t classbook = 0;
  };
  std::vector<Codebook> codebooks;
  std::vector<std::uint64_t> floorBits;
  std::vector<Residue> residues;
  std::vector<std::uint64_t> mappingBits;
  std::vector<std::uint64_t> modeBits;
  std::string fault;  // empty when the header keeps every rule
};

// The channel count of an identification header (packet type 1), or 0 when it breaks a rule of
// Vorbis I (version, channels, rate, block sizes, framing).
int ReadVorbisChannels(const std::uint8_t* packet, std::size_t bytes);

// Reads a setup header (packet type 5) of a stream of `channels` channels.
VorbisSetup ReadVorbisSetup(const std::uint8_t* packet, std::size_t bytes, int channels);

}  // namespace Brel
