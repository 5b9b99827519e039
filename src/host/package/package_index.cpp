#include "host/package/package_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "host/package/index_decipherer.h"
#include "host/package/package_format.h"
#include "host/files/byte_order.h"
#include "host/files/zlib_buffer.h"

namespace Brel {

namespace {

// deflate never expands data by more than this factor, so a larger unpacked size is a lie.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Deciphers `count` blocks of `blockSize` bytes into one payload slot of `blockSize` bytes each; false when
// any block fails. A big index is mostly deciphering, so long runs are shared with helper threads, which
// take small tasks in turn so that a thread slowed by other work on the machine holds up nobody.
bool DecipherBlocks(const IndexDecipherer& decipherer, const std::uint8_t* blocks, std::size_t count,
                    std::uint8_t* payloads, std::uint32_t* payloadSizes) {
  constexpr std::size_t kBlocksPerTask = 256;
  constexpr std::size_t kBlocksPerHelper = 512;
  const std::uint32_t blockSize = decipherer.GetBlockSize();
  std::atomic<std::size_t> nextTask{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (;;) {
      const std::size_t first = nextTask.fetch_add(kBlocksPerTask);
      if (first >= count || failed.load(std::memory_order_relaxed)) return;
      const std::size_t last = std::min(count, first + kBlocksPerTask);
      for (std::size_t i = first; i < last; ++i) {
        if (!decipherer.Decipher(blocks + i * blockSize, payloads + i * blockSize, payloadSizes[i])) {
          failed = true;
          return;
        }
      }
    }
  };

  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t helperCount = std::min(processors - 1, count / kBlocksPerHelper);
  std::vector<std::thread> helpers;
  helpers.reserve(helperCount);  // growing the vector must not throw once threads run
  try {
    while (helpers.size() < helperCount) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers than asked for: the tasks are shared among those there are.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return !failed;
}

// Reads index blocks in runs, keeping count of the bytes consumed. The payloads of the last run are at
// hand until the next.
class IndexBlockReader {
 public:
  IndexBlockReader(FileReader& file, const IndexDecipherer& decipherer, std::uint64_t fileSize)
      : file_(file), decipherer_(decipherer), fileSize_(fileSize) {}

  std::uint64_t Position() const { return position_; }
  std::uint32_t BlockSize() const { return decipherer_.GetBlockSize(); }
  void Skip(std::uint64_t bytes) { position_ += bytes; }

  // Whether `count` further blocks fit in the file.
  bool HasBlocks(std::uint64_t count) const {
    return position_ <= fileSize_ && count <= (fileSize_ - position_) / BlockSize();
  }

  // The next `count` blocks, each of whose payloads must hold at least `minPayload` bytes.
  bool NextRun(std::size_t count, std::uint32_t minPayload) {
    if (!HasBlocks(count)) return false;
    const std::size_t bytes = count * BlockSize();
    blocks_.resize(bytes);
    payloads_.resize(bytes);
    payloadSizes_.resize(count);
    if (!file_.Read(blocks_.data(), static_cast<std::uint32_t>(bytes))) return false;
    position_ += bytes;
    return DecipherBlocks(decipherer_, blocks_.data(), count, payloads_.data(), payloadSizes_.data()) &&
           std::all_of(payloadSizes_.begin(), payloadSizes_.end(),
                       [&](std::uint32_t size) { return size >= minPayload; });
  }
  bool Next(std::uint32_t minPayload) { return NextRun(1, minPayload); }

  const std::uint8_t* Payload(std::size_t block = 0) const { return payloads_.data() + block * BlockSize(); }
  std::uint32_t PayloadSize(std::size_t block) const { return payloadSizes_[block]; }
  std::uint32_t Word(std::size_t index) const { return Word(0, index); }
  std::uint32_t Word(std::size_t block, std::size_t index) const {
    return LoadU32(Payload(block) + 4 * index);
  }

 private:
  FileReader& file_;
  const IndexDecipherer& decipherer_;
  std::uint64_t fileSize_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> blocks_;
  std::vector<std::uint8_t> payloads_;
  std::vector<std::uint32_t> payloadSizes_;
};

// Long runs of blocks are read this many at a time, bounding the memory a run takes.
constexpr std::uint32_t kBlocksPerRun = 3 * 4096;

// The number of names in the inflated name list; nullopt unless it is a sequence of non-empty,
// zero-terminated names. Counting first lets a damaged index be refused before a single name is built.
std::optional<std::uint64_t> CountNames(const std::vector<char>& list) {
  std::uint64_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] != '\0') continue;
    if (i == start) return std::nullopt;
    ++count;
    start = i + 1;
  }
  if (start != list.size()) return std::nullopt;
  return count;
}

// Folder records, the sizes block and the name blocks (present when D > 0).
bool ReadFolders(IndexBlockReader& blocks, std::uint32_t folderCount, PackageIndex& index) {
  if (!blocks.HasBlocks(std::uint64_t(folderCount) + 1)) return false;
  std::map<std::uint32_t, std::uint32_t> fileCounts;  // a repeated folder keeps its last count
  for (std::uint32_t first = 0; first < folderCount; first += kBlocksPerRun) {
    const std::uint32_t run = std::min(kBlocksPerRun, folderCount - first);
    if (!blocks.NextRun(run, 8)) return false;
    for (std::uint32_t i = 0; i < run; ++i) fileCounts[blocks.Word(i, 0)] = blocks.Word(i, 1);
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
  for (std::uint32_t first = 0; first < nameBlockCount; first += kBlocksPerRun) {
    const std::uint32_t run = std::min(kBlocksPerRun, nameBlockCount - first);
    if (!blocks.NextRun(run, 0)) return false;
    for (std::uint32_t i = 0; i < run; ++i) {
      const std::uint64_t done = std::uint64_t(first + i) * chunk;
      const std::uint32_t wanted =
          done < packedSize ? static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, packedSize - done))
                            : 0;
      if (blocks.PayloadSize(i) < wanted) return false;
      if (wanted != 0) std::memcpy(packed.data() + done, blocks.Payload(i), wanted);
    }
  }

  std::vector<char> list(unpackedSize);
  if (unpackedSize != 0 &&
      ZUncompress(packed.data(), packedSize, list.data(), unpackedSize) != unpackedSize) {
    return false;
  }
  std::uint64_t wantedNames = 0;
  for (const auto& [hash, count] : fileCounts) wantedNames += count;
  if (CountNames(list) != wantedNames) return false;

  // The counts match the list, so each folder takes its names straight from it, in folder order.
  const char* name = list.data();
  for (const auto& [hash, count] : fileCounts) {
    std::vector<std::string>& folder = index.folders[hash];
    folder.clear();
    folder.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::size_t length = std::strlen(name);
      folder.emplace_back(name, length);
      name += length + 1;
    }
  }
  return true;
}

bool ReadEntries(IndexBlockReader& blocks, std::uint64_t fileSize, PackageIndex& index) {
  if (!blocks.Next(4)) return false;
  const std::uint32_t entryCount = blocks.Word(0);
  if (entryCount == 0 || !blocks.HasBlocks(std::uint64_t(entryCount) * 3)) return false;
  const std::uint64_t dataStart = blocks.Position() + std::uint64_t(entryCount) * 3 * blocks.BlockSize();

  index.entries.reserve(entryCount);
  constexpr std::uint32_t kEntriesPerRun = kBlocksPerRun / 3;
  for (std::uint32_t first = 0; first < entryCount; first += kEntriesPerRun) {
    const std::uint32_t run = std::min(kEntriesPerRun, entryCount - first);
    // Blocks A and B need 8 payload bytes, C 16: the run asks the least of all, C is checked below.
    if (!blocks.NextRun(std::size_t(run) * 3, 8)) return false;
    for (std::uint32_t i = 0; i < run; ++i) {
      const std::size_t a = 3 * std::size_t(i), b = a + 1, c = a + 2;
      if (blocks.PayloadSize(c) < kEntryKeySize) return false;
      PackageEntry entry;
      for (int w = 0; w < 4; ++w) entry.key[w] = blocks.Word(c, w);
      entry.size = blocks.Word(a, 0) ^ entry.key[0];
      const std::uint64_t offset = dataStart + (blocks.Word(a, 1) ^ entry.key[1]);
      if (offset > fileSize || entry.size > fileSize - offset) return false;
      entry.offset = static_cast<std::uint32_t>(offset);
      entry.nameKey = blocks.Word(b, 0) ^ entry.key[2];
      entry.contentHash = blocks.Word(b, 1) ^ entry.key[3];
      index.entries.push_back(entry);
    }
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
  if (!file.Read(header, kPackageHeaderSize) ||
      std::memcmp(header, kPackageMagic, sizeof kPackageMagic) != 0) {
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
