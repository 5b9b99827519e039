#include "host/package_index.h"

#include <algorithm>
#include <cstring>

#include "host/index_decipherer.h"
#include "host/package_format.h"
#include "host/zlib_buffer.h"

namespace Brel {

namespace {

// deflate never expands data by more than this factor, so a larger unpacked size is a lie.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Reads index blocks one after another, keeping count of the bytes consumed.
class IndexBlockReader {
 public:
  IndexBlockReader(FileReader& file, IndexDecipherer& decipherer, std::uint64_t fileSize)
      : file_(file), decipherer_(decipherer), fileSize_(fileSize), block_(decipherer.GetBlockSize()) {}

  std::uint64_t Position() const { return position_; }
  std::uint32_t BlockSize() const { return decipherer_.GetBlockSize(); }
  void Skip(std::uint64_t bytes) { position_ += bytes; }

  // Whether `count` further blocks fit in the file.
  bool HasBlocks(std::uint64_t count) const {
    return position_ <= fileSize_ && count <= (fileSize_ - position_) / BlockSize();
  }

  // The next block's payload, which must hold at least `minPayload` bytes.
  bool Next(std::uint32_t minPayload) {
    if (!HasBlocks(1) || !file_.Read(block_.data(), BlockSize())) return false;
    position_ += BlockSize();
    return decipherer_.Decipher(block_.data(), payload_) && payload_.size() >= minPayload;
  }

  const std::vector<std::uint8_t>& Payload() const { return payload_; }
  std::uint32_t Word(std::size_t index) const { return LoadU32(payload_.data() + 4 * index); }

 private:
  FileReader& file_;
  IndexDecipherer& decipherer_;
  std::uint64_t fileSize_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> block_;
  std::vector<std::uint8_t> payload_;
};

// Splits the inflated name list into names; nullopt unless it is a sequence of non-empty,
// zero-terminated names.
std::optional<std::vector<std::string>> SplitNames(const std::vector<char>& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] != '\0') continue;
    if (i == start) return std::nullopt;
    names.emplace_back(list.data() + start, i - start);
    start = i + 1;
  }
  if (start != list.size()) return std::nullopt;
  return names;
}

// Folder records, the sizes block and the name blocks (present when D > 0).
bool ReadFolders(IndexBlockReader& blocks, std::uint32_t folderCount, PackageIndex& index) {
  if (!blocks.HasBlocks(std::uint64_t(folderCount) + 1)) return false;
  std::map<std::uint32_t, std::uint32_t> fileCounts;  // a repeated folder keeps its last count
  for (std::uint32_t i = 0; i < folderCount; ++i) {
    if (!blocks.Next(8)) return false;
    fileCounts[blocks.Word(0)] = blocks.Word(1);
  }

  if (!blocks.Next(12)) return false;
  const std::uint32_t packedSize = blocks.Word(0);
  const std::uint32_t unpackedSize = blocks.Word(1);
  const std::uint32_t nameBlockCount = blocks.Word(2);
  const std::uint32_t chunk = NameBlockPayloadSize(blocks.BlockSize());
  if (!blocks.HasBlocks(nameBlockCount) || packedSize > std::uint64_t(nameBlockCount) * chunk ||
      unpackedSize > std::uint64_t(packedSize) * kMaxInflateRatio) {
    return false;
  }
  std::vector<std::uint8_t> packed(packedSize);
  for (std::uint32_t i = 0; i < nameBlockCount; ++i) {
    const std::uint64_t done = std::uint64_t(i) * chunk;
    const std::uint32_t wanted = done < packedSize ? static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, packedSize - done)) : 0;
    if (!blocks.Next(wanted)) return false;
    if (wanted != 0) std::memcpy(packed.data() + done, blocks.Payload().data(), wanted);
  }

  std::vector<char> list(unpackedSize);
  if (unpackedSize != 0 && ZUncompress(packed.data(), packedSize, list.data(), unpackedSize) != unpackedSize) {
    return false;
  }
  const std::optional<std::vector<std::string>> names = SplitNames(list);
  if (!names) return false;
  std::uint64_t wantedNames = 0;
  for (const auto& [hash, count] : fileCounts) wantedNames += count;
  if (wantedNames != names->size()) return false;

  auto next = names->begin();
  for (const auto& [hash, count] : fileCounts) {
    std::vector<std::string>& folder = index.folders[hash];
    folder.assign(std::make_move_iterator(next), std::make_move_iterator(next + count));
    next += count;
  }
  return true;
}

bool ReadEntries(IndexBlockReader& blocks, std::uint64_t fileSize, PackageIndex& index) {
  if (!blocks.Next(4)) return false;
  const std::uint32_t entryCount = blocks.Word(0);
  if (entryCount == 0 || !blocks.HasBlocks(std::uint64_t(entryCount) * 3)) return false;
  const std::uint64_t dataStart = blocks.Position() + std::uint64_t(entryCount) * 3 * blocks.BlockSize();

  index.entries.reserve(entryCount);
  for (std::uint32_t i = 0; i < entryCount; ++i) {
    if (!blocks.Next(8)) return false;
    const std::uint32_t a0 = blocks.Word(0), a1 = blocks.Word(1);
    if (!blocks.Next(8)) return false;
    const std::uint32_t b0 = blocks.Word(0), b1 = blocks.Word(1);
    if (!blocks.Next(kEntryKeySize)) return false;
    PackageEntry entry;
    for (int w = 0; w < 4; ++w) entry.key[w] = blocks.Word(w);
    entry.size = a0 ^ entry.key[0];
    const std::uint64_t offset = dataStart + (a1 ^ entry.key[1]);
    if (offset > fileSize || entry.size > fileSize - offset) return false;
    entry.offset = static_cast<std::uint32_t>(offset);
    entry.nameKey = b0 ^ entry.key[2];
    entry.contentHash = b1 ^ entry.key[3];
    index.entries.push_back(entry);
  }
  return true;
}

}  // namespace

std::optional<PackageIndex> ReadPackageIndex(FileReader& file, const PackageKey& key) {
  IndexDecipherer decipherer(key);
  if (!decipherer.IsUsable()) return std::nullopt;
  const std::uint64_t fileSize = file.GetSize();
  if (fileSize == 0xFFFFFFFFu) return std::nullopt;

  std::uint8_t header[kPackageHeaderSize];
  if (!file.Read(header, kPackageHeaderSize) || std::memcmp(header, kPackageMagic, sizeof kPackageMagic) != 0) {
    return std::nullopt;
  }
  IndexBlockReader blocks(file, decipherer, fileSize);
  blocks.Skip(kPackageHeaderSize);

  PackageIndex index;
  if (!blocks.Next(4)) return std::nullopt;
  const std::uint32_t folderCount = blocks.Word(0);
  if (folderCount > 0 && !ReadFolders(blocks, folderCount, index)) return std::nullopt;
  if (!ReadEntries(blocks, fileSize, index)) return std::nullopt;
  return index;
}

}  // namespace Brel
