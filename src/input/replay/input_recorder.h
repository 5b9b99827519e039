#pragma once
// Replays: per logical device a track of 16-bit input words, one per frame, recorded from and played
// back into the device by replacing its state source, and stored with an opaque header in a "BRRP" file.
// Network play fills the same tracks from its own threads (PushWord, WriteTrack) while the game thread
// plays them, one appending thread per track: one mutex per recorder guards the growth of the word
// arrays and every copy out of them, count and position are atomics stored with release after the words
// they publish. Everything else runs on the game thread.
//
// File (little-endian): "BRRP", a 0 byte, u32 version, u32 header size H, H header bytes, u32 track
// count M, then per track u32 packed size P, u32 raw size R (2 x words) and P bytes of one zlib stream
// that inflates to exactly R bytes. P = 0 is an empty track without data bytes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "input/logical/input_device.h"

namespace Brel {

class InputRecorder {
 public:
  // A track never holds more words than this (77 hours at 60 frames a second); appends past it are
  // dropped and files claiming more are refused.
  static constexpr std::int32_t kMaxTrackWords = 1 << 24;

  // bit 0 x < 0, else bit 1 x > 0; bit 2 y < 0, else bit 3 y > 0; bit 4+k b[k] > 0.
  static std::uint16_t EncodeState(const INPUTDEVICESTATE& state);

  // One track. Read, Write and Push may run on another thread than Play and the game-thread operations.
  class Device {
   public:
    explicit Device(std::shared_ptr<std::mutex> lock) : lock_(std::move(lock)) {}
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Copies words [from, min(to, count)) and returns how many; 0 for an empty or invalid window.
    std::int32_t Read(std::uint16_t* destination, std::int32_t from, std::int32_t to);
    // `source` holds the words of frames [from, to). Appends frames [count, to) when from <= count < to;
    // any other window (a gap after count, nothing new, past the word limit) changes nothing.
    void Write(const std::uint16_t* source, std::int32_t from, std::int32_t to);
    void Push(std::uint16_t word);
    // State sources: Record appends the device's live input, Play applies the next word to the hold
    // counters (analog values untouched) and leaves the state as it is once the words run out.
    void Record(INPUTDEVICESTATE* state);
    void Play(INPUTDEVICESTATE* state);

    std::int32_t Count() const { return count_.load(std::memory_order_acquire); }
    std::int32_t Position() const { return position_.load(std::memory_order_acquire); }
    bool Ended() const { return ended_.load(std::memory_order_acquire); }
    InputDeviceBase* BoundDevice() const { return device_; }

   private:
    friend class InputRecorder;

    // Grows the array to 2 x words - 1 (at most the limit) when it holds fewer than `words`.
    void Reserve(std::int32_t words);

    std::atomic<std::int32_t> count_{0};
    std::atomic<std::int32_t> position_{0};
    // A track never begun feeds no device, so there is nothing to end. Streaming reads it on the receiving
    // thread.
    std::atomic<bool> ended_{true};
    InputDeviceBase* device_ = nullptr;  // not owned
    std::vector<std::uint16_t> words_;   // may be longer than count
    std::shared_ptr<std::mutex> lock_;   // the recorder's; shared so a track outliving it stays sound
  };

  InputRecorder();
  virtual ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  // Load and LoadHeader change nothing unless the whole file (for LoadHeader: up to the header) is a
  // valid replay of that version. Loaded tracks have no device until SetDevice.
  virtual bool Load(const char* path, std::uint32_t version);
  // Replaces the file only when every track compressed and the write completed.
  virtual bool Save(const char* path, std::uint32_t version);
  virtual bool LoadHeader(const char* path, std::uint32_t version);
  virtual void SetDevice(std::int32_t index, InputDeviceBase* device);
  virtual void ResetDevice(std::int32_t index);
  // Devices still playing or recording a dropped track keep it alive; owners end tracks first.
  virtual void ClearTracks();
  virtual void SetHeader(const void* bytes, std::uint32_t size);
  // Copies min(max, header size) bytes and returns that number.
  virtual std::uint32_t GetHeader(void* destination, std::uint32_t max);
  virtual const std::uint8_t* HeaderData();  // null when the header is empty
  virtual void BeginPlay(std::int32_t index);
  virtual void BeginRecord(std::int32_t index);
  virtual void EndTrack(std::int32_t index);
  virtual void ResetTrack(std::int32_t index);
  virtual std::int32_t ReadTrack(std::int32_t index, std::uint16_t* destination, std::int32_t from,
                                 std::int32_t to);
  virtual void WriteTrack(std::int32_t index, const std::uint16_t* source, std::int32_t from,
                          std::int32_t to);
  virtual void PushWord(std::int32_t index, std::uint16_t word);

  std::uint32_t HeaderSize() const { return static_cast<std::uint32_t>(header_.size()); }
  std::int32_t TrackCount() const { return static_cast<std::int32_t>(tracks_.size()); }
  // Null for an index beyond the array or an empty entry.
  Device* Track(std::int32_t index) const;

 protected:
  // Load, asking `accept` about the header once the whole file has proved valid: the recorder changes
  // only when it agrees (so a subclass can refuse a header it cannot read, or prepare for the swap).
  using HeaderCheck = std::function<bool(const std::vector<std::uint8_t>& header)>;
  bool LoadChecked(const char* path, std::uint32_t version, const HeaderCheck& accept);

 private:
  // Binds the track's device to `source` and clears its state; null when there is nothing to bind.
  Device* Begin(std::int32_t index, void (Device::*source)(INPUTDEVICESTATE*));

  std::vector<std::uint8_t> header_;
  std::vector<std::shared_ptr<Device>> tracks_;
  std::shared_ptr<std::mutex> lock_;
};

}  // namespace Brel
