#include "input/hardware/input_polling.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/threads/engine_signals.h"
#include "host/threads/reporting_failures.h"
#include "platform/input/dik_codes.h"

namespace Brel {

namespace {

using vemra::platform::InputBackend;
using vemra::platform::JoystickReading;
using vemra::platform::PadReading;

// A record the tick thread writes while the game thread reads it: every field its own atomic, the
// buttons four to a word.
class PublishedRecord {
 public:
  void Store(const JOYSTICKSTATE& r) {
    const std::int32_t values[8] = {r.x, r.y, r.z, r.rx, r.ry, r.rz, r.hatX, r.hatY};
    for (int i = 0; i < 8; ++i) words_[i].store(values[i], std::memory_order_relaxed);
    std::uint32_t packed[8];
    std::memcpy(packed, r.buttons, sizeof packed);
    for (int i = 0; i < 8; ++i) buttons_[i].store(packed[i], std::memory_order_relaxed);
  }
  JOYSTICKSTATE Load() const {
    JOYSTICKSTATE r;
    std::int32_t* fields[8] = {&r.x, &r.y, &r.z, &r.rx, &r.ry, &r.rz, &r.hatX, &r.hatY};
    for (int i = 0; i < 8; ++i) *fields[i] = words_[i].load(std::memory_order_relaxed);
    std::uint32_t packed[8];
    for (int i = 0; i < 8; ++i) packed[i] = buttons_[i].load(std::memory_order_relaxed);
    std::memcpy(r.buttons, packed, sizeof packed);
    return r;
  }

 private:
  std::atomic<std::int32_t> words_[8] = {};
  std::atomic<std::uint32_t> buttons_[8] = {};
};

// One controller of the table. Written and read under the poll mutex only.
struct Entry {
  std::string productName;
  int id = -1;         // the backend's joystick id; -1 for pads found by the scan
  int userIndex = -1;  // 0-3: read as a pad; -1: read as a plain joystick
  std::uint32_t buttonCount = 0;
  JoystickReading rest{};  // rest position of a plain joystick
  int restPolls = 0;
  JOYSTICKSTATE record{};
};

struct Module {
  std::mutex pollMutex;
  InputBackend* backend = nullptr;
  bool keyboard = false;
  std::array<std::int32_t, vemra::platform::kPadUserCount> users{};  // -1, or the last packet read
  std::array<Entry, kMaxInputDevices> entries;
  int entryCount = 0;
  SignalConnection tickJob;

  std::atomic<std::uint8_t> keys[256] = {};
  std::array<PublishedRecord, kMaxInputDevices> records;
  std::atomic<int> deviceCount{0};
};

Module& State() {
  static Module module;
  return module;
}

void PublishKeys(Module& m, const std::uint8_t* keys) {
  for (int i = 0; i < 256; ++i) m.keys[i].store(keys[i], std::memory_order_relaxed);
}

// Appends an entry and publishes it: its record first, then the count that makes it visible.
Entry& Append(Module& m, Entry entry) {
  Entry& slot = m.entries[static_cast<std::size_t>(m.entryCount)];
  slot = std::move(entry);
  m.records[static_cast<std::size_t>(m.entryCount)].Store(slot.record);
  ++m.entryCount;
  m.deviceCount.store(m.entryCount, std::memory_order_release);
  return slot;
}

void EnumerateJoysticks(Module& m) {
  for (const auto& found : m.backend->EnumerateJoysticks()) {
    if (m.entryCount == kMaxInputDevices) break;
    Entry entry;
    entry.productName = found.productName;
    entry.id = found.id;
    entry.buttonCount = found.buttonCount;
    if (found.isPad) {
      // Pads are numbered in enumeration order: the search starts past the highest index taken.
      int candidate = 0;
      for (int i = 0; i < m.entryCount; ++i) candidate = std::max(candidate, m.entries[i].userIndex + 1);
      for (int u = candidate; u < vemra::platform::kPadUserCount; ++u) {
        if (!m.backend->PadCapabilities(u)) continue;
        entry.buttonCount = kPadButtonCount;
        entry.userIndex = u;
        PadReading reading;
        if (m.backend->ReadPad(u, reading)) m.users[u] = static_cast<std::int32_t>(reading.packetNumber);
        break;
      }
    }
    Append(m, std::move(entry));
  }
}

void ReadKeyboardLocked(Module& m) {
  if (!m.backend || !m.keyboard) return;
  std::uint8_t keys[256];
  if (!m.backend->ReadKeyboard(keys)) {
    std::memset(keys, 0, sizeof keys);
  } else if ((keys[vemra::platform::kDikLeftAlt] & 0x80) || (keys[vemra::platform::kDikRightAlt] & 0x80)) {
    // Alt+Enter belongs to the window (full screen), never to the game.
    keys[vemra::platform::kDikReturn] = 0;
  }
  PublishKeys(m, keys);
}

void ReadPlainJoystick(Module& m, Entry& entry) {
  JoystickReading now;
  if (!m.backend->ReadJoystick(entry.id, now)) {
    entry.record = {};
    return;
  }
  if (entry.restPolls < kRestPolls) {
    entry.rest = now;
    ++entry.restPolls;
  }
  JOYSTICKSTATE& r = entry.record;
  r.x = now.x - entry.rest.x;
  r.y = now.y - entry.rest.y;
  r.z = now.z - entry.rest.z;
  r.rx = now.rx - entry.rest.rx;
  r.ry = now.ry - entry.rest.ry;
  r.rz = now.rz - entry.rest.rz;
  PovToHat(now.pov[0], &r.hatX, &r.hatY);
  const auto buttons = std::min<std::uint32_t>(entry.buttonCount, 32);
  std::memcpy(r.buttons, now.buttons, buttons);
}

void PollLocked(Module& m) {
  if (!m.backend) return;
  for (int d = 0; d < m.entryCount; ++d) {
    Entry& entry = m.entries[static_cast<std::size_t>(d)];
    if (entry.userIndex >= 0) {
      PadReading reading;
      if (m.backend->ReadPad(entry.userIndex, reading)) {
        m.users[static_cast<std::size_t>(entry.userIndex)] = static_cast<std::int32_t>(reading.packetNumber);
        PadToRecord(reading.gamepad, entry.record);
      } else {
        entry.record = {};
      }
    } else if (entry.id >= 0) {
      ReadPlainJoystick(m, entry);
    }
    m.records[static_cast<std::size_t>(d)].Store(entry.record);
  }
  for (int u = 0; u < vemra::platform::kPadUserCount; ++u) {
    if (m.users[static_cast<std::size_t>(u)] != -1 || m.entryCount == kMaxInputDevices) continue;
    PadReading reading;
    if (!m.backend->ReadPad(u, reading)) continue;
    Entry entry;
    entry.userIndex = u;
    entry.buttonCount = kPadButtonCount;
    Append(m, std::move(entry));
    m.users[static_cast<std::size_t>(u)] = static_cast<std::int32_t>(reading.packetNumber);
    std::printf("add xinput pad %d\n", u);
    std::fflush(stdout);
  }
}

// Holds the poll mutex and the backend's poll bracket.
template <typename Body>
void UnderPoll(const Body& body) {
  Module& m = State();
  std::lock_guard lock(m.pollMutex);
  if (!m.backend) return;
  m.backend->BeginPoll();
  body(m);
  m.backend->EndPoll();
}

}  // namespace

bool InitializeInput(InputBackend* backend, bool connectTickJob) {
  Module& m = State();
  {
    std::lock_guard lock(m.pollMutex);
    if (m.backend) return true;
    if (!backend) return false;
    m.backend = backend;
    std::uint8_t keys[256] = {};
    PublishKeys(m, keys);
    m.users.fill(-1);
    m.keyboard = true;
    m.backend->BeginPoll();
    EnumerateJoysticks(m);
    m.backend->EndPoll();
  }
  if (connectTickJob) {
    m.tickJob = ConnectPersistent(TickSignal, [] { RunReportingFailures("input tick job", InputTickJob); });
  }
  return true;
}

void FinalizeInput() {
  Module& m = State();
  m.tickJob.disconnect();
  m.tickJob = SignalConnection();
  std::lock_guard lock(m.pollMutex);
  m.backend = nullptr;
  m.keyboard = false;
  m.deviceCount.store(0, std::memory_order_release);
  for (int d = 0; d < m.entryCount; ++d) {
    m.entries[static_cast<std::size_t>(d)] = Entry{};
    m.records[static_cast<std::size_t>(d)].Store(JOYSTICKSTATE{});
  }
  m.entryCount = 0;
  m.users.fill(-1);
  std::uint8_t keys[256] = {};
  PublishKeys(m, keys);
}

bool InputInitialized() {
  Module& m = State();
  std::lock_guard lock(m.pollMutex);
  return m.backend != nullptr;
}

void InputTickJob() {
  UnderPoll([](Module& m) {
    ReadKeyboardLocked(m);
    PollLocked(m);
  });
}

void ReadKeyboard() {
  UnderPoll([](Module& m) { ReadKeyboardLocked(m); });
}

void PollInputDevices() {
  UnderPoll([](Module& m) { PollLocked(m); });
}

void HandleInputWindowEvent(const vemra::platform::WindowEvent& event) {
  Module& m = State();
  std::lock_guard lock(m.pollMutex);
  if (m.backend) m.backend->OnWindowEvent(event);
}

std::uint8_t KeyboardStateByte(int dik) { return State().keys[dik & 0xFF].load(std::memory_order_relaxed); }

int InputDeviceCount() { return State().deviceCount.load(std::memory_order_acquire); }

JOYSTICKSTATE JoystickRecord(int device) {
  if (device < 0 || device >= InputDeviceCount()) return JOYSTICKSTATE{};
  return State().records[static_cast<std::size_t>(device)].Load();
}

std::string InputDeviceProductName(int device) {
  Module& m = State();
  std::lock_guard lock(m.pollMutex);
  if (device < 0 || device >= m.entryCount) return {};
  return m.entries[static_cast<std::size_t>(device)].productName;
}

int InputDeviceUserIndex(int device) {
  Module& m = State();
  std::lock_guard lock(m.pollMutex);
  if (device < 0 || device >= m.entryCount) return -1;
  return m.entries[static_cast<std::size_t>(device)].userIndex;
}

}  // namespace Brel
