#include "input/replay/input_recorder.h"

#include <algorithm>
#include <cstring>

#include "host/files/byte_order.h"
#include "host/files/file_reader.h"
#include "host/files/replacing_file_writer.h"
#include "host/files/zlib_buffer.h"

namespace Brel {

namespace {

constexpr char kMagic[4] = {'B', 'R', 'R', 'P'};
constexpr std::uint32_t kCompressSlack = 2048;
constexpr std::uint32_t kTrackRecordSize = 8;  // P and R
constexpr std::uint32_t kHeaderOffset = 13;    // magic, zero byte, version, H

// Bounded reads over a whole file: every length taken from the data is checked against what is left.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}

  std::size_t Left() const { return left_; }
  bool Take(void* destination, std::size_t count) {
    if (count > left_) return false;
    if (count != 0) std::memcpy(destination, data_, count);
    Skip(count);
    return true;
  }
  bool TakeU32(std::uint32_t& value) {
    std::uint8_t b[4];
    if (!Take(b, 4)) return false;
    value = LoadU32(b);
    return true;
  }
  const std::uint8_t* Here() const { return data_; }
  void Skip(std::size_t count) {
    data_ += count;
    left_ -= count;
  }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
  if (path == nullptr) return false;
  FileReader reader;
  if (!reader.Open(path)) return false;
  bytes.resize(reader.GetSize());
  const bool complete = bytes.empty() || reader.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  reader.Close();
  return complete;
}

// The bytes up to the end of the header, so listing replays does not read their tracks. Fewer when the
// file is shorter than it says; ParseHeader refuses those.
bool ReadFileHeader(const char* path, std::vector<std::uint8_t>& bytes) {
  if (path == nullptr) return false;
  FileReader reader;
  if (!reader.Open(path)) return false;
  const std::uint32_t size = reader.GetSize();
  bytes.resize(std::min(size, kHeaderOffset));
  bool complete = reader.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  if (complete && bytes.size() == kHeaderOffset) {
    const std::uint32_t headerSize = LoadU32(bytes.data() + 9);
    if (headerSize <= size - kHeaderOffset) {
      bytes.resize(kHeaderOffset + headerSize);
      complete = headerSize == 0 || reader.Read(bytes.data() + kHeaderOffset, headerSize);
    }
  }
  reader.Close();
  return complete;
}

// Magic, zero byte, version and header; false when any of them is missing or wrong.
bool ParseHeader(Cursor& in, std::uint32_t version, std::vector<std::uint8_t>& header) {
  char magic[4];
  std::uint8_t zero = 1;
  std::uint32_t fileVersion = 0, size = 0;
  if (!in.Take(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return false;
  if (!in.Take(&zero, 1) || zero != 0) return false;
  if (!in.TakeU32(fileVersion) || fileVersion != version) return false;
  if (!in.TakeU32(size) || size > in.Left()) return false;
  header.assign(in.Here(), in.Here() + size);
  in.Skip(size);
  return true;
}

}  // namespace

std::uint16_t InputRecorder::EncodeState(const INPUTDEVICESTATE& state) {
  std::uint16_t word = 0;
  if (state.x < 0)
    word |= 1u << 0;
  else if (state.x > 0)
    word |= 1u << 1;
  if (state.y < 0)
    word |= 1u << 2;
  else if (state.y > 0)
    word |= 1u << 3;
  for (int k = 0; k < 12; ++k)
    if (state.b[k] > 0) word |= static_cast<std::uint16_t>(1u << (4 + k));
  return word;
}

// ---- Device ----

std::int32_t InputRecorder::Device::Read(std::uint16_t* destination, std::int32_t from, std::int32_t to) {
  const std::int32_t count = count_.load(std::memory_order_acquire);
  if (destination == nullptr || from < 0 || from >= count) return 0;
  to = std::min(to, count);
  if (to <= from) return 0;
  std::lock_guard<std::mutex> guard(*lock_);
  if (words_.size() < static_cast<std::size_t>(to)) return 0;
  std::copy(words_.begin() + from, words_.begin() + to, destination);
  return to - from;
}

void InputRecorder::Device::Write(const std::uint16_t* source, std::int32_t from, std::int32_t to) {
  const std::int32_t count = count_.load(std::memory_order_acquire);
  if (source == nullptr || from > count || count >= to || to > kMaxTrackWords) return;
  Reserve(to);
  std::copy(source + (count - from), source + (to - from), words_.begin() + count);
  count_.store(to, std::memory_order_release);
}

void InputRecorder::Device::Push(std::uint16_t word) {
  const std::int32_t count = count_.load(std::memory_order_acquire);
  if (count >= kMaxTrackWords) return;
  Reserve(count + 1);
  words_[count] = word;
  count_.store(count + 1, std::memory_order_release);
}

// Only growth moves the words, so only growth takes the lock: readers never touch words at or past
// count, which is where the appender writes before it publishes them.
void InputRecorder::Device::Reserve(std::int32_t words) {
  if (static_cast<std::size_t>(words) <= words_.size()) return;
  std::lock_guard<std::mutex> guard(*lock_);
  words_.resize(std::min<std::size_t>(2 * static_cast<std::size_t>(words) - 1, kMaxTrackWords));
}

void InputRecorder::Device::Record(INPUTDEVICESTATE* state) {
  if (device_ != nullptr) device_->Read();
  Push(EncodeState(*state));
}

void InputRecorder::Device::Play(INPUTDEVICESTATE* state) {
  const std::int32_t position = position_.load(std::memory_order_relaxed);
  if (position >= count_.load(std::memory_order_acquire)) return;
  std::uint16_t word;
  {
    std::lock_guard<std::mutex> guard(*lock_);
    word = words_[position];
  }
  position_.store(position + 1, std::memory_order_release);
  const auto bit = [word](int n) { return (word >> n & 1) != 0; };
  CountAxis(state->x, state->xr, bit(0), bit(1));
  CountAxis(state->y, state->yr, bit(2), bit(3));
  for (int k = 0; k < 12; ++k) CountButton(state->b[k], state->br[k], bit(4 + k));
}

// ---- InputRecorder ----

InputRecorder::InputRecorder() : lock_(std::make_shared<std::mutex>()) {}

InputRecorder::~InputRecorder() = default;

InputRecorder::Device* InputRecorder::Track(std::int32_t index) const {
  if (index < 0 || index >= TrackCount()) return nullptr;
  return tracks_[index].get();
}

bool InputRecorder::Load(const char* path, std::uint32_t version) { return LoadChecked(path, version, {}); }

bool InputRecorder::LoadChecked(const char* path, std::uint32_t version, const HeaderCheck& accept) {
  std::vector<std::uint8_t> file;
  if (!ReadWholeFile(path, file)) return false;
  Cursor in(file.data(), file.size());
  std::vector<std::uint8_t> header;
  std::uint32_t trackCount = 0;
  if (!ParseHeader(in, version, header) || !in.TakeU32(trackCount)) return false;
  if (trackCount > in.Left() / kTrackRecordSize) return false;
  std::vector<std::shared_ptr<Device>> tracks;
  tracks.reserve(trackCount);
  for (std::uint32_t i = 0; i < trackCount; ++i) {
    auto track = std::make_shared<Device>(lock_);
    std::uint32_t packed = 0, raw = 0;
    if (!in.TakeU32(packed) || !in.TakeU32(raw)) return false;
    if (packed != 0) {
      if (packed > in.Left() || raw % 2 != 0 || raw / 2 > static_cast<std::uint32_t>(kMaxTrackWords))
        return false;
      track->words_.resize(std::max<std::uint32_t>(raw / 2, 1));
      if (ZUncompress(in.Here(), packed, track->words_.data(), raw) != raw) return false;
      in.Skip(packed);
      track->count_.store(static_cast<std::int32_t>(raw / 2), std::memory_order_relaxed);
    }
    tracks.push_back(std::move(track));
  }
  if (accept && !accept(header)) return false;
  header_ = std::move(header);
  tracks_ = std::move(tracks);
  return true;
}

bool InputRecorder::Save(const char* path, std::uint32_t version) {
  if (path == nullptr) return false;
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  out.push_back(0);
  AppendU32(out, version);
  AppendU32(out, HeaderSize());
  out.insert(out.end(), header_.begin(), header_.end());
  AppendU32(out, static_cast<std::uint32_t>(tracks_.size()));
  std::vector<std::uint8_t> packed;
  for (const std::shared_ptr<Device>& track : tracks_) {
    if (!track) {
      AppendU32(out, 0);
      AppendU32(out, 0);
      continue;
    }
    const std::uint32_t raw = 2 * static_cast<std::uint32_t>(track->Count());
    packed.resize(raw + kCompressSlack);
    std::uint32_t packedSize;
    {
      std::lock_guard<std::mutex> guard(*lock_);  // appends from other threads may move the words
      packedSize = ZCompress(track->words_.data(), raw, packed.data(), raw + kCompressSlack);
    }
    if (packedSize == 0) return false;
    AppendU32(out, packedSize);
    AppendU32(out, raw);
    out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
  }
  return Torvan::ReplaceFileContents(path, out.data(), out.size());
}

bool InputRecorder::LoadHeader(const char* path, std::uint32_t version) {
  std::vector<std::uint8_t> file;
  if (!ReadFileHeader(path, file)) return false;
  Cursor in(file.data(), file.size());
  std::vector<std::uint8_t> header;
  if (!ParseHeader(in, version, header)) return false;
  header_ = std::move(header);
  return true;
}

void InputRecorder::SetDevice(std::int32_t index, InputDeviceBase* device) {
  if (index < 0) return;
  if (index >= TrackCount()) tracks_.resize(index + 1);
  if (!tracks_[index]) tracks_[index] = std::make_shared<Device>(lock_);
  tracks_[index]->device_ = device;
}

void InputRecorder::ResetDevice(std::int32_t index) {
  Device* track = Track(index);
  if (track != nullptr && track->device_ != nullptr) track->device_->ResetStateSource();
}

void InputRecorder::ClearTracks() { tracks_.clear(); }

void InputRecorder::SetHeader(const void* bytes, std::uint32_t size) {
  if (bytes == nullptr) size = 0;
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  header_.assign(begin, begin + size);
}

std::uint32_t InputRecorder::GetHeader(void* destination, std::uint32_t max) {
  const std::uint32_t size = std::min(max, HeaderSize());
  if (destination == nullptr || size == 0) return 0;
  std::memcpy(destination, header_.data(), size);
  return size;
}

const std::uint8_t* InputRecorder::HeaderData() { return header_.empty() ? nullptr : header_.data(); }

InputRecorder::Device* InputRecorder::Begin(std::int32_t index, void (Device::*source)(INPUTDEVICESTATE*)) {
  Device* track = Track(index);
  if (track == nullptr || track->device_ == nullptr) return nullptr;
  // The source holds the track, so a device not ended before the track is dropped stays sound.
  std::shared_ptr<Device> held = tracks_[index];
  track->device_->SetStateSource([held, source](INPUTDEVICESTATE* state) { (held.get()->*source)(state); });
  track->device_->Clear();
  track->ended_.store(false, std::memory_order_release);
  return track;
}

void InputRecorder::BeginPlay(std::int32_t index) {
  if (Device* track = Begin(index, &Device::Play)) track->position_.store(0, std::memory_order_release);
}

void InputRecorder::BeginRecord(std::int32_t index) {
  if (Device* track = Begin(index, &Device::Record)) {
    track->position_.store(0, std::memory_order_release);  // a track being recorded has no cursor
    track->count_.store(0, std::memory_order_release);
  }
}

void InputRecorder::EndTrack(std::int32_t index) {
  Device* track = Track(index);
  if (track == nullptr || track->ended_.load(std::memory_order_acquire)) return;
  if (track->device_ != nullptr) track->device_->ResetStateSource();
  track->ended_.store(true, std::memory_order_release);
}

void InputRecorder::ResetTrack(std::int32_t index) {
  Device* track = Track(index);
  if (track == nullptr) return;
  track->position_.store(0, std::memory_order_release);
  track->count_.store(0, std::memory_order_release);
}

std::int32_t InputRecorder::ReadTrack(std::int32_t index, std::uint16_t* destination, std::int32_t from,
                                      std::int32_t to) {
  Device* track = Track(index);
  return track == nullptr ? 0 : track->Read(destination, from, to);
}

void InputRecorder::WriteTrack(std::int32_t index, const std::uint16_t* source, std::int32_t from,
                               std::int32_t to) {
  if (Device* track = Track(index)) track->Write(source, from, to);
}

void InputRecorder::PushWord(std::int32_t index, std::uint16_t word) {
  if (Device* track = Track(index)) track->Push(word);
}

}  // namespace Brel
