#include "sound/vorbis_setup_check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "host/files/byte_order.h"

namespace Brel {

namespace {

constexpr char kMagic[] = "vorbis";
constexpr std::size_t kMagicBytes = 6;
constexpr std::uint32_t kCodebookSync = 0x564342;

bool StartsHeader(const std::uint8_t* packet, std::size_t bytes, std::uint8_t type) {
  return bytes >= 1 + kMagicBytes && packet[0] == type && std::memcmp(packet + 1, kMagic, kMagicBytes) == 0;
}

// The bits of a packet, each byte's least significant bit first. A read past the end yields zeros
// and leaves the reader marked: the header ended inside a field.
class BitReader {
 public:
  BitReader(const std::uint8_t* bytes, std::size_t count)
      : bytes_(bytes), bitCount_(std::uint64_t{count} * 8) {}

  std::uint32_t Read(unsigned bits) {
    if (bits > Left()) {
      Skip(bits);
      return 0;
    }
    std::uint32_t value = 0;
    for (unsigned got = 0; got < bits;) {
      const unsigned shift = static_cast<unsigned>(position_ & 7);
      const unsigned take = std::min(8 - shift, bits - got);
      value |= ((std::uint32_t{bytes_[position_ >> 3]} >> shift) & ((1u << take) - 1)) << got;
      got += take;
      position_ += take;
    }
    return value;
  }
  void Skip(std::uint64_t bits) {
    if (bits > Left()) {
      position_ = bitCount_;
      past_ = true;
    } else {
      position_ += bits;
    }
  }
  std::uint64_t Left() const { return bitCount_ - position_; }
  std::uint64_t Position() const { return position_; }
  bool Past() const { return past_; }

 private:
  const std::uint8_t* bytes_;
  std::uint64_t bitCount_;
  std::uint64_t position_ = 0;
  bool past_ = false;
};

// The bits that hold `value`: ilog of Vorbis I.
unsigned BitsFor(std::uint32_t value) { return static_cast<unsigned>(std::bit_width(value)); }

// Whether base^exponent <= limit, without overflowing.
bool PowerAtMost(std::uint64_t base, std::uint32_t exponent, std::uint64_t limit) {
  if (base <= 1) return base <= limit || exponent == 0;
  std::uint64_t power = 1;
  for (std::uint32_t i = 0; i < exponent; ++i) {
    if (power > limit / base) return false;
    power *= base;
  }
  return power <= limit;
}

// lookup1_values: the greatest r with r^dimensions <= entries (dimensions >= 1).
std::uint64_t LatticeValues(std::uint32_t entries, std::uint32_t dimensions) {
  auto r = static_cast<std::uint64_t>(std::pow(static_cast<double>(entries), 1.0 / dimensions));
  while (PowerAtMost(r + 1, dimensions, entries)) ++r;
  while (r > 0 && !PowerAtMost(r, dimensions, entries)) --r;
  return r;
}

class SetupReader {
 public:
  SetupReader(const std::uint8_t* packet, std::size_t bytes, int channels, VorbisSetup& setup)
      : bits_(packet, bytes), channels_(static_cast<std::uint32_t>(channels)), setup_(setup) {}

  void Read() {
    bits_.Skip(8 * (1 + kMagicBytes));
    const bool read = List(8, &SetupReader::Codebook) && Times() && List(6, &SetupReader::Floor) &&
                      List(6, &SetupReader::Residue) && List(6, &SetupReader::Mapping) &&
                      List(6, &SetupReader::Mode);
    if (!read) return;
    if (bits_.Read(1) != 1) Fail("no framing bit after the modes");
  }

 private:
  bool Fail(std::string what) {
    if (setup_.fault.empty()) setup_.fault = std::move(what);
    return false;
  }
  bool Ended(const std::string& where) { return bits_.Past() && !Fail("the header ends inside " + where); }

  static std::string Name(const char* kind, std::size_t index) {
    std::string name = kind;
    name += ' ';
    name += std::to_string(index);
    return name;
  }

  // A count of `countBits` bits, stored less one, then that many items.
  bool List(unsigned countBits, bool (SetupReader::*item)(std::uint32_t)) {
    const std::uint32_t count = bits_.Read(countBits) + 1;
    for (std::uint32_t i = 0; i < count; ++i)
      if (!(this->*item)(i)) return false;
    return true;
  }

  bool Codebook(std::uint32_t index) {
    const std::string name = Name("codebook", index);
    VorbisSetup::Codebook& book = setup_.codebooks.emplace_back();
    book.bit = bits_.Position();
    const std::uint32_t sync = bits_.Read(24);
    book.dimensions = bits_.Read(16);
    book.entries = bits_.Read(24);
    if (Ended(name)) return false;
    if (sync != kCodebookSync) return Fail(name + " has no sync pattern");
    // Each used codeword of length L takes 2^-L of the code space; more than all of it is a tree
    // no decoder can build. Sums are in units of 2^-32, the longest codeword.
    constexpr std::uint64_t kWholeSpace = std::uint64_t{1} << 32;
    std::uint64_t space = 0;
    if (bits_.Read(1) == 0) {
      const bool sparse = bits_.Read(1) != 0;
      // Every entry takes at least one bit, so a count the packet cannot hold ends it early.
      if (book.entries > bits_.Left()) bits_.Skip(bits_.Left() + 1);
      for (std::uint32_t e = 0; e < book.entries && !bits_.Past(); ++e) {
        if (sparse && bits_.Read(1) == 0) continue;
        space += std::uint64_t{1} << (32 - (bits_.Read(5) + 1));
        ++book.usedEntries;
      }
    } else {
      std::uint32_t length = bits_.Read(5) + 1;
      for (std::uint32_t current = 0; current < book.entries && !bits_.Past(); ++length) {
        const std::uint32_t number = bits_.Read(BitsFor(book.entries - current));
        if (number > book.entries - current) return Fail(name + " lists more lengths than entries");
        if (number > 0 && length > 32) return Fail(name + " has a codeword longer than 32 bits");
        if (number > 0) space += std::uint64_t{number} << (32 - length);
        book.usedEntries += number;
        current += number;
      }
    }
    if (Ended(name)) return false;
    if (space > kWholeSpace) return Fail(name + " has more codewords than its lengths allow");
    // An unfinished tree leaves bit strings that decode to nothing; only a book of one codeword
    // (which needs no tree) may leave space unused.
    if (space < kWholeSpace && book.usedEntries > 1) return Fail(name + " leaves codewords unassigned");
    book.lookupType = bits_.Read(4);
    if (book.lookupType == 1 || book.lookupType == 2) {
      bits_.Skip(64);  // minimum and delta
      const std::uint32_t valueBits = bits_.Read(4) + 1;
      bits_.Skip(1);  // sequence flag
      if (book.lookupType == 1 && book.dimensions == 0) return Fail(name + " is a lattice of no dimensions");
      const std::uint64_t values = book.lookupType == 1 ? LatticeValues(book.entries, book.dimensions)
                                                        : std::uint64_t{book.entries} * book.dimensions;
      bits_.Skip(values * valueBits);
    } else if (book.lookupType != 0) {
      return Fail(name + " has lookup type " + std::to_string(book.lookupType));
    }
    return !Ended(name);
  }

  bool Times() {
    const std::uint32_t count = bits_.Read(6) + 1;
    for (std::uint32_t i = 0; i < count; ++i)
      if (bits_.Read(16) != 0) return Fail("time placeholder " + std::to_string(i) + " is not zero");
    return !Ended("the time placeholders");
  }

  // A book that is read for entry numbers must have codewords; one read for vectors must also have
  // a lookup table and dimensions (decoding steps through a vector by its dimensions).
  bool Book(std::uint32_t number, bool vectors, const std::string& user) {
    if (number >= setup_.codebooks.size())
      return Fail(user + " names codebook " + std::to_string(number) + " of " +
                  std::to_string(setup_.codebooks.size()));
    const VorbisSetup::Codebook& book = setup_.codebooks[number];
    const std::string name = Name("codebook", number);
    if (book.usedEntries == 0) return Fail(user + " uses " + name + ", which has no codewords");
    if (vectors && book.lookupType == 0)
      return Fail(user + " reads vectors from " + name + ", which has none");
    if (vectors && book.dimensions == 0) return Fail(user + " reads vectors of no dimensions from " + name);
    return true;
  }

  bool Floor(std::uint32_t index) {
    setup_.floorBits.push_back(bits_.Position());
    const std::uint32_t type = bits_.Read(16);
    const std::string name = Name("floor", index);
    if (Ended(name)) return false;
    if (type > 1) return Fail(name + " has type " + std::to_string(type));
    return type == 0 ? Floor0(name) : Floor1(name);
  }

  bool Floor0(const std::string& name) {
    const std::uint32_t order = bits_.Read(8);
    const std::uint32_t rate = bits_.Read(16);
    const std::uint32_t barkMapSize = bits_.Read(16);
    bits_.Skip(6 + 8);  // amplitude bits and offset
    const std::uint32_t bookCount = bits_.Read(4) + 1;
    std::uint32_t books[16];
    for (std::uint32_t i = 0; i < bookCount; ++i) books[i] = bits_.Read(8);
    if (Ended(name)) return false;
    // The curve is scaled by the rate and bark map size, and built from `order` coefficients.
    if (order == 0 || rate == 0 || barkMapSize == 0)
      return Fail(name + " has a zero order, rate or bark map size");
    for (std::uint32_t i = 0; i < bookCount; ++i)
      if (!Book(books[i], true, name)) return false;
    return true;
  }

  bool Floor1(const std::string& name) {
    const std::uint32_t partitions = bits_.Read(5);
    std::uint32_t partitionClass[32];
    std::uint32_t classCount = 0;
    for (std::uint32_t i = 0; i < partitions; ++i) {
      partitionClass[i] = bits_.Read(4);
      classCount = std::max(classCount, partitionClass[i] + 1);
    }
    std::uint32_t classDimensions[16];
    for (std::uint32_t c = 0; c < classCount; ++c) {
      classDimensions[c] = bits_.Read(3) + 1;
      const std::uint32_t subclasses = bits_.Read(2);
      if (subclasses != 0 && !Book(bits_.Read(8), false, name)) return false;
      for (std::uint32_t j = 0; j < (1u << subclasses); ++j) {
        const std::uint32_t book = bits_.Read(8);  // one more than the book; 0 is none
        if (book != 0 && !Book(book - 1, false, name)) return false;
      }
      if (Ended(name)) return false;
    }
    bits_.Skip(2);  // multiplier
    const std::uint32_t rangeBits = bits_.Read(4);
    std::vector<std::uint32_t> x = {0, 1u << rangeBits};
    for (std::uint32_t i = 0; i < partitions; ++i)
      for (std::uint32_t j = 0; j < classDimensions[partitionClass[i]]; ++j)
        x.push_back(bits_.Read(rangeBits));
    if (Ended(name)) return false;
    // The curve is drawn between neighbouring points: two at one X would be a line of no width.
    std::sort(x.begin(), x.end());
    if (std::adjacent_find(x.begin(), x.end()) != x.end()) return Fail(name + " has two points at one X");
    return true;
  }

  bool Residue(std::uint32_t index) {
    const std::string name = Name("residue", index);
    VorbisSetup::Residue& residue = setup_.residues.emplace_back();
    residue.bit = bits_.Position();
    residue.type = bits_.Read(16);
    bits_.Skip(24 + 24 + 24);  // begin, end, partition size (stored less one, so never zero)
    const std::uint32_t classifications = bits_.Read(6) + 1;
    residue.classbook = bits_.Read(8);
    std::uint32_t cascade[64];
    for (std::uint32_t c = 0; c < classifications; ++c) {
      const std::uint32_t low = bits_.Read(3);
      cascade[c] = (bits_.Read(1) != 0 ? bits_.Read(5) << 3 : 0) | low;
    }
    if (Ended(name)) return false;
    if (residue.type > 2) return Fail(name + " has type " + std::to_string(residue.type));
    // Classification words hold `dimensions` classifications each, and the partition count is
    // divided by that; the book's entries must be able to spell every word.
    if (!Book(residue.classbook, false, name)) return false;
    const VorbisSetup::Codebook& classbook = setup_.codebooks[residue.classbook];
    if (classbook.dimensions == 0) return Fail(name + ": its classbook has no dimensions");
    if (!PowerAtMost(classifications, classbook.dimensions, classbook.entries))
      return Fail(name + ": its classbook has fewer entries than classification words");
    for (std::uint32_t c = 0; c < classifications; ++c) {
      for (std::uint32_t pass = 0; pass < 8; ++pass) {
        if ((cascade[c] & (1u << pass)) == 0) continue;
        const std::uint32_t book = bits_.Read(8);
        if (Ended(name) || !Book(book, true, name)) return false;
      }
    }
    return true;
  }

  bool Mapping(std::uint32_t index) {
    const std::string name = Name("mapping", index);
    setup_.mappingBits.push_back(bits_.Position());
    const std::uint32_t type = bits_.Read(16);
    const std::uint32_t submaps = bits_.Read(1) != 0 ? bits_.Read(4) + 1 : 1;
    if (Ended(name)) return false;
    if (type != 0) return Fail(name + " has type " + std::to_string(type));
    if (bits_.Read(1) != 0) {
      const std::uint32_t steps = bits_.Read(8) + 1;
      const unsigned channelBits = BitsFor(channels_ - 1);
      for (std::uint32_t i = 0; i < steps; ++i) {
        const std::uint32_t magnitude = bits_.Read(channelBits);
        const std::uint32_t angle = bits_.Read(channelBits);
        if (Ended(name)) return false;
        if (magnitude == angle || magnitude >= channels_ || angle >= channels_)
          return Fail(name + " couples channels " + std::to_string(magnitude) + " and " +
                      std::to_string(angle) + " of " + std::to_string(channels_));
      }
    }
    if (bits_.Read(2) != 0) return Fail(name + " sets its reserved bits");
    if (submaps > 1) {
      for (std::uint32_t c = 0; c < channels_; ++c)
        if (bits_.Read(4) >= submaps) return Fail(name + " sends a channel to a submap it does not have");
    }
    for (std::uint32_t i = 0; i < submaps; ++i) {
      bits_.Skip(8);  // time placeholder
      const std::uint32_t floor = bits_.Read(8);
      const std::uint32_t residue = bits_.Read(8);
      if (Ended(name)) return false;
      if (floor >= setup_.floorBits.size()) return Fail(name + " names floor " + std::to_string(floor));
      if (residue >= setup_.residues.size()) return Fail(name + " names residue " + std::to_string(residue));
    }
    return true;
  }

  bool Mode(std::uint32_t index) {
    const std::string name = Name("mode", index);
    setup_.modeBits.push_back(bits_.Position());
    bits_.Skip(1);  // block flag
    const std::uint32_t window = bits_.Read(16);
    const std::uint32_t transform = bits_.Read(16);
    const std::uint32_t mapping = bits_.Read(8);
    if (Ended(name)) return false;
    if (window != 0 || transform != 0) return Fail(name + " has a window or transform type that is not 0");
    if (mapping >= setup_.mappingBits.size()) return Fail(name + " names mapping " + std::to_string(mapping));
    return true;
  }

  BitReader bits_;
  std::uint32_t channels_;
  VorbisSetup& setup_;
};

}  // namespace

int ReadVorbisChannels(const std::uint8_t* packet, std::size_t bytes) {
  constexpr std::size_t kBytes = 30;
  if (bytes < kBytes || !StartsHeader(packet, bytes, 1)) return 0;
  const std::uint32_t version = LoadU32(packet + 7);
  const int channels = packet[11];
  const std::uint32_t rate = LoadU32(packet + 12);
  const unsigned shortBlock = packet[28] & 15, longBlock = packet[28] >> 4;
  const bool framed = (packet[29] & 1) != 0;
  // Blocks are 2^6 to 2^13 samples, the short one no longer than the long one.
  const bool blocksFit = shortBlock >= 6 && longBlock <= 13 && shortBlock <= longBlock;
  return version == 0 && channels > 0 && rate > 0 && blocksFit && framed ? channels : 0;
}

VorbisSetup ReadVorbisSetup(const std::uint8_t* packet, std::size_t bytes, int channels) {
  VorbisSetup setup;
  if (!StartsHeader(packet, bytes, 5)) {
    setup.fault = "the third header is not a setup header";
  } else if (channels <= 0) {
    setup.fault = "no channels";
  } else {
    SetupReader(packet, bytes, channels, setup).Read();
  }
  return setup;
}

}  // namespace Brel
