#pragma once
// Torvan::NetworkInputSession: lockstep input for a session of players. One recorder holds a track of
// 16-bit input words per player; player i's device (a new InputSingle) replays track i to the scripts.
// Each step pushes the local device's word onto the own track (no further ahead than the network delay
// and the partners allow) and sends every partner the last frames of the own track in an InputFrames;
// what partners send is written into their tracks.
//
// Partners: a server's are the other players (player k is the child in slot k - 1); a client's is the
// server alone (player 0). With three or more players the server relays: it also sends each client the
// frames of every other client's track that the client lacks, and a client takes frames of any player
// but its own from its parent (its partner entry follows only player 0's messages).
//
// Threads: Init, the partners, Step, AllStarted, Available, End and SetDevice run on the game thread
// before or while the session is shared with the receiving thread, which runs Start, the received
// messages and Resend. The tracks are guarded by the recorder; the session id, own index and entry
// fields are atomics; each outgoing buffer belongs to one thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <sqrat.h>

#include "input/logical/input_device.h"
#include "input/script/input_recorder_class.h"
#include "input/script/input_single.h"
#include "net/nodes/framework_messages.h"

namespace Torvan {

// Nanoseconds of a monotonic clock.
using NanosecondClock = std::function<std::uint64_t()>;
std::uint64_t SteadyNanoseconds();

// What a session does with one partner, bound by the node to its link.
struct InputPartner {
  std::function<void(const void*, std::uint32_t)> send;
  std::function<std::uint32_t()> roundTrip;  // ms
  std::function<void()> drop;
};

class NetworkInputSession {
 public:
  static constexpr std::uint8_t kNoEntry = 255;
  // A partner whose SyncEnd arrived: out of reach of the lead rule.
  static constexpr std::uint32_t kEndedFrames = 4294967040u;
  // How far the own track may run ahead of every partner.
  static constexpr std::uint32_t kMaxLead = 5;
  static constexpr std::uint64_t kSilenceNs = 8000ull * 1000 * 1000;
  static constexpr std::uint32_t kFrameMs = 16;
  // The slot InputFrames from a client's parent come from.
  static constexpr int kFromParent = -1;

  struct PartnerEntry {
    explicit PartnerEntry(InputPartner partner, std::uint8_t player, std::size_t players, std::uint64_t now);
    const InputPartner partner;
    const std::uint8_t player;  // the partner's player index
    std::atomic<std::uint32_t> sessionIdSeen{0};
    std::atomic<std::uint32_t> partnerFrames{0};
    // Per player, the frames of that track the partner reported holding.
    std::unique_ptr<std::atomic<std::uint32_t>[]> held;
    std::atomic<std::uint64_t> lastReceive;
    bool dropped = false;  // game thread: drop is called once
  };

  explicit NetworkInputSession(NanosecondClock clock = SteadyNanoseconds);
  ~NetworkInputSession();
  NetworkInputSession(const NetworkInputSession&) = delete;
  NetworkInputSession& operator=(const NetworkInputSession&) = delete;

  // A new recorder with one track per player, each replayed into a new InputSingle. With a machine the
  // recorder's script instance goes to `recorderObject` and an array of the devices' instances to
  // `deviceObject`. playerCount 1 to 255.
  void Init(int playerCount, bool value, const Sqrat::Object& localDevice, HSQUIRRELVM vm,
            Sqrat::Object& recorderObject, Sqrat::Object& deviceObject);
  // A partner for `player`, before the session is shared.
  void AddPartner(std::uint8_t player, InputPartner partner);
  // Whether Step relays the clients' tracks to one another (a server).
  void SetRelay(bool relay) { relay_ = relay; }
  // Whether the other clients' tracks reach this node through its partner (a client of a relayed
  // session): they travel two hops, so the delay covers the whole round trip rather than half of it.
  void SetRelayed(bool relayed) { relayed_ = relayed; }

  // Nothing for id 0 or an index outside the session.
  void Start(std::uint32_t id, std::uint8_t ownIndex);
  // Server: sends SyncStart to every partner that has not reported this session; true when none had to.
  bool AllStarted();
  void Step();
  int Available() const;
  // For a partner still in this (previous) session: its missing frames again.
  void Resend(int player);
  // Gives every track's device its own input back.
  void End();
  // An InputSingle or InputMulti becomes the local device; any other value none.
  void SetDevice(const Sqrat::Object& device);
  void SetLocalDevice(std::shared_ptr<Brel::InputDeviceBase> device) { localDevice_ = std::move(device); }

  // Received messages (receiving thread). `fromSlot` is the child slot, or kFromParent.
  void HandleInputFrames(const InputFramesView& message, int fromSlot);
  // InputFrames of this session after it became the previous one: records the partner's counts and
  // resends what it lacks.
  void HandleLateFrames(const InputFramesView& message, int fromSlot);
  // The partner of the player it names stops holding this node back (a child names its own player).
  void HandleSyncEnd(const SyncEndView& message, int fromSlot);

  std::uint32_t Id() const { return id_.load(std::memory_order_acquire); }
  std::uint8_t OwnIndex() const { return ownIndex_.load(std::memory_order_acquire); }
  int PlayerCount() const { return playerCount_; }
  bool Value() const { return value_; }
  std::uint32_t Delay() const;
  const std::shared_ptr<InputRecorder>& Recorder() const { return recorder_; }
  const std::shared_ptr<InputSingle>& PlayerDevice(int player) const { return playerDevices_.at(player); }
  std::size_t EntryCount() const { return entries_.size(); }
  const PartnerEntry& Entry(std::size_t entry) const { return *entries_.at(entry); }

 private:
  // Whether the message fits this session and its sender may send from where it came: from a child
  // slot s only player s + 1, from the parent any player but this one.
  bool Accepts(const InputFramesView& message, int fromSlot) const;
  void Record(PartnerEntry& entry, const InputFramesView& message);
  std::int32_t TrackCount(int player) const;
  // Fills `message` with track `player`'s frames the partner lacks, given it holds `held`, and the
  // counts; returns its length.
  std::uint32_t BuildFrames(std::vector<std::uint8_t>& message, int player, std::uint64_t held);

  NanosecondClock clock_;
  std::atomic<std::uint32_t> id_{0};
  std::atomic<std::uint8_t> ownIndex_{0};
  int playerCount_ = 0;
  bool value_ = false;
  bool relay_ = false;
  bool relayed_ = false;
  std::shared_ptr<Brel::InputDeviceBase> localDevice_;
  std::vector<std::shared_ptr<InputSingle>> playerDevices_;
  std::shared_ptr<InputRecorder> recorder_;
  std::vector<std::uint8_t> indexMap_;
  std::vector<std::unique_ptr<PartnerEntry>> entries_;
  std::vector<std::uint8_t> framesMessage_;  // game thread
  std::vector<std::uint8_t> resendMessage_;  // receiving thread
  std::vector<std::uint32_t> counts_;        // game thread
  std::vector<std::uint32_t> resendCounts_;  // receiving thread
};

}  // namespace Torvan
