// Replicated tables: what a game table's updates cost on the wire against the plain packed table, the
// time of one 5-key update from BuildUpdate to ApplyUpdate, and what refusing a hostile image costs.
//
// Every heap block of the program, zlib's included, goes through the counting malloc below, so a
// refusal's peak heap is exact.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/data_files/table_packing.h"
#include "net/tables/network_table_dst.h"
#include "net/tables/network_table_src.h"
#include "net/tables/update_image.h"
#include "squirrel.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void* Counted(void* block) {
  if (block == nullptr) return nullptr;
  const std::int64_t now = liveBytes += static_cast<std::int64_t>(malloc_usable_size(block));
  std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return block;
}

void Uncount(void* block) {
  if (block != nullptr) liveBytes -= static_cast<std::int64_t>(malloc_usable_size(block));
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return Counted(__libc_calloc(count, size)); }
void* realloc(void* block, std::size_t size) {
  Uncount(block);
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr && block != nullptr && size != 0) Counted(block);  // the old block stays
  return Counted(moved);
}
void free(void* block) {
  Uncount(block);
  __libc_free(block);
}
void* memalign(std::size_t alignment, std::size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  *out = memalign(alignment, size);
  return *out ? 0 : ENOMEM;
}
}

namespace {

using Torvan::NetworkTableDst;
using Torvan::NetworkTableSrc;
using Torvan::ReplicatedValue;
using Torvan::UpdateOutcome;

// A TableUpdate: the 8-byte message header, then the image, below the transport's 1280 bytes.
constexpr int kTableUpdateHeader = 8;
constexpr int kImageCapacity = 1279 - kTableUpdateHeader;
constexpr int kKeys = 200;
constexpr int kChangesPerFrame = 5;

// A game table: integers, floats and 8-byte strings under names like "pos_x_17".
class GameTable {
 public:
  GameTable() : random_(52) {
    static const char* const kFields[] = {"pos_x", "pos_y", "speed", "hp", "state", "name", "score", "angle"};
    for (int i = 0; i < kKeys; ++i)
      keys_.push_back(std::string(kFields[i % 8]) + "_" + std::to_string(i / 8));
  }

  ReplicatedValue NextValue(int key) {
    switch (key % 3) {
      case 0: return ReplicatedValue::Integer(static_cast<std::int32_t>(random_() % 100000));
      case 1: return ReplicatedValue::Float(static_cast<float>(random_() % 100000) / 64.0f);
      default: {
        std::string text(8, ' ');
        for (char& c : text) c = static_cast<char>('a' + random_() % 26);
        return ReplicatedValue::String(text);
      }
    }
  }
  int RandomKey() { return static_cast<int>(random_() % kKeys); }
  const std::string& Key(int key) const { return keys_[static_cast<std::size_t>(key)]; }

  // The same contents as a script table, packed the plain way.
  std::size_t PlainPackedBytes(const NetworkTableSrc& table) const {
    HSQUIRRELVM vm = sq_open(1024);
    sq_newtable(vm);
    HSQOBJECT object;
    sq_getstackobj(vm, -1, &object);
    for (const std::string& key : keys_) {
      const ReplicatedValue value = *table.Find(key);
      sq_pushstring(vm, key.c_str(), -1);
      const std::uint32_t word =
          value.bytes.size() == 4 ? *reinterpret_cast<const std::uint32_t*>(value.bytes.data()) : 0;
      switch (value.type) {
        case Torvan::ReplicatedType::kInteger: sq_pushinteger(vm, static_cast<std::int32_t>(word)); break;
        case Torvan::ReplicatedType::kFloat: sq_pushfloat(vm, std::bit_cast<float>(word)); break;
        case Torvan::ReplicatedType::kBool: sq_pushbool(vm, word != 0); break;
        case Torvan::ReplicatedType::kString:
          sq_pushstring(vm, value.bytes.data(), static_cast<SQInteger>(value.bytes.size()));
          break;
      }
      sq_newslot(vm, -3, SQFalse);
    }
    std::vector<std::uint8_t> packed;
    Torvan::PackTableToVector(vm, object, packed);
    sq_close(vm);
    return packed.size();
  }

 private:
  std::mt19937 random_;
  std::vector<std::string> keys_;
};

// One link: the sender's table, the peer's replica and the revision the peer acknowledged.
struct Link {
  NetworkTableSrc source;
  NetworkTableDst replica;
  std::uint32_t acknowledged = 0;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kImageCapacity);

  // One table update pass and its acknowledgement; the TableUpdate's length.
  int Pass() {
    std::uint32_t upTo = 0;
    const int length = source.BuildUpdate(image.data(), kImageCapacity, acknowledged, &upTo);
    if (length == 0 || replica.ApplyUpdate(image.data(), length) != UpdateOutcome::kApplied) std::abort();
    acknowledged = upTo;
    return length + kTableUpdateHeader;
  }
};

void BM_GameTableFiveKeyUpdate(benchmark::State& state) {
  GameTable game;
  Link link;
  for (int key = 0; key < kKeys; ++key)
    link.source.Assign(game.Key(key), game.NextValue(key), NetworkTableSrc::Assignment::kNewSlot);
  const double plain = static_cast<double>(game.PlainPackedBytes(link.source));
  int firstUpdate = 0, images = 0;
  while (link.acknowledged != link.source.Revision()) {
    firstUpdate += link.Pass();
    ++images;
  }
  std::int64_t updateBytes = 0, updates = 0;
  // Timed by hand: pausing the benchmark's own clocks costs more than an update.
  for (auto _ : state) {
    for (int i = 0; i < kChangesPerFrame; ++i) {
      const int key = game.RandomKey();
      link.source.Assign(game.Key(key), game.NextValue(key), NetworkTableSrc::Assignment::kPlain);
    }
    const auto start = std::chrono::steady_clock::now();
    updateBytes += link.Pass();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++updates;
  }
  state.counters["plain_packed_bytes"] = plain;
  state.counters["first_update_bytes"] = firstUpdate;
  state.counters["first_update_images"] = images;
  state.counters["first_update_ratio"] = firstUpdate / plain;
  state.counters["update_bytes"] = static_cast<double>(updateBytes) / static_cast<double>(updates);
  state.counters["update_ratio"] = static_cast<double>(updateBytes) / static_cast<double>(updates) / plain;
}
BENCHMARK(BM_GameTableFiveKeyUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Hostile images of at most 1,270 bytes that inflate to the most the length field allows and are
// refused only at the end: a full run of 255-byte keys in order, then a wrong end byte; the same
// image sound but sent to a replica already at its key limit.
std::vector<std::uint8_t> HostileImage(std::uint8_t endByte) {
  std::vector<std::uint8_t> raw;
  Torvan::BeginUpdateImage(raw, 1);
  std::string key(255, 'k');
  for (int i = 0; raw.size() + 1 + 255 + 1 + 4 + 1 <= Torvan::kMaxRawUpdateBytes; ++i) {
    key[254] = static_cast<char>(i);
    Torvan::AppendUpdateRecord(raw, key, ReplicatedValue::Integer(0));
  }
  raw.push_back(endByte);
  std::vector<std::uint8_t> packed(4096);
  packed.resize(static_cast<std::size_t>(Torvan::PackUpdateImage(raw, packed.data(), 4096)));
  return packed;
}

void BM_RefuseHostileImage(benchmark::State& state) {
  const bool atKeyLimit = state.range(0) != 0;
  const std::vector<std::uint8_t> hostile = HostileImage(atKeyLimit ? Torvan::kUpdateEndByte : 6);
  NetworkTableDst replica;
  if (atKeyLimit) {
    std::vector<std::uint8_t> raw, packed(65536);
    Torvan::BeginUpdateImage(raw, 1);
    for (std::size_t i = 0; i < Torvan::kMaxReplicaKeys; ++i) {
      std::string key = std::to_string(1000000 + i);
      Torvan::AppendUpdateRecord(raw, key, ReplicatedValue::Integer(1));
    }
    Torvan::EndUpdateImage(raw);
    const int length = Torvan::PackUpdateImage(raw, packed.data(), 65536);
    if (replica.ApplyUpdate(packed.data(), length) != UpdateOutcome::kApplied) std::abort();
  }
  const UpdateOutcome expected = atKeyLimit ? UpdateOutcome::kOverLimits : UpdateOutcome::kMalformed;
  std::int64_t worstPeak = 0;
  for (auto _ : state) {
    const std::int64_t before = liveBytes.load();
    peakBytes = before;
    if (replica.ApplyUpdate(hostile.data(), static_cast<int>(hostile.size())) != expected) std::abort();
    worstPeak = std::max(worstPeak, peakBytes.load() - before);
  }
  state.counters["image_bytes"] = static_cast<double>(hostile.size());
  state.counters["peak_heap_KiB"] = static_cast<double>(worstPeak) / 1024.0;
}
BENCHMARK(BM_RefuseHostileImage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
