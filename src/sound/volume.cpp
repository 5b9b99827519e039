#include "sound/volume.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/sound_types.h"
#include "sound/sound_clock.h"

namespace Brel {

namespace {

namespace audio = vemra::platform::audio;

constexpr float kSilentVolume = 0.002f;
constexpr std::uint32_t kPurgeEvery = 64;
// Groups nest, so a group added into its own subtree would propagate forever; deeper than this is a
// cycle, never a real arrangement of groups.
constexpr int kMostNesting = 64;
thread_local int propagationDepth = 0;
// The groups whose propagation is running on this thread, outermost first.
thread_local const VolumeController* propagationChain[kMostNesting];
// Entries into a group already in the chain since the outermost propagation began. A group in its own
// subtree twice (or in two cycles) branches at every level, 2^64 walks within the depth limit, so the
// cycles together get the walks one cycle has.
thread_local int cycleEntries = 0;

bool InChain(const VolumeController* group) {
  return std::find(propagationChain, propagationChain + propagationDepth, group) !=
         propagationChain + propagationDepth;
}

}  // namespace

float ClampVolume(float v) {
  if (v < 0.0f) return 0.0f;
  if (!(v <= 1.0f)) return 1.0f;
  return v;
}

std::int32_t DeviceVolume(float v) {
  if (!(v > kSilentVolume)) return audio::kVolumeMin;
  const float level = std::log10(v) * 3322.0f;
  if (level <= static_cast<float>(audio::kVolumeMin)) return audio::kVolumeMin;
  if (level >= 0.0f) return audio::kVolumeMax;
  return static_cast<std::int32_t>(level);
}

VolumeFade VolumeFade::Begin(float start, float target, std::uint32_t milliseconds, float curve) {
  VolumeFade fade{start, target, milliseconds, curve, SoundClockNow(), 0};
  fade.endTime = fade.startTime + static_cast<std::int64_t>(milliseconds) * kSoundClockUnitsPerMs;
  return fade;
}

float VolumeFade::At(std::int64_t now) const {
  if (milliseconds == 0) return target;
  const std::int64_t elapsed = (now - startTime) / kSoundClockUnitsPerMs;
  const float share = std::pow(static_cast<float>(elapsed) / static_cast<float>(milliseconds), curve);
  return ClampVolume((1.0f - share) * start + target * share);  // a curve that is not a number gives 1
}

VolumeController::~VolumeController() { fade_.disconnect(); }

float VolumeController::GetVolume() {
  return volume_.load(std::memory_order_relaxed) * parentVolume_.load(std::memory_order_relaxed);
}

void VolumeController::SetVolume(float v) {
  volume_.store(ClampVolume(v), std::memory_order_relaxed);
  Propagate();
}

void VolumeController::SetParentVolume(float v) {
  parentVolume_.store(ClampVolume(v), std::memory_order_relaxed);
  Propagate();
}

void VolumeController::Add(const std::shared_ptr<IVolume>& child) {
  if (!child) return;
  {
    std::lock_guard lock(childrenMutex_);
    if (++addCounter_ == kPurgeEvery) {
      addCounter_ = 0;
      std::erase_if(children_, [](const std::weak_ptr<IVolume>& entry) { return entry.expired(); });
    }
  }
  child->SetParentVolume(GetVolume());
  std::lock_guard lock(childrenMutex_);
  children_.push_back(child);
}

void VolumeController::Propagate() {
  if (propagationDepth >= kMostNesting) return;
  if (propagationDepth == 0)
    cycleEntries = 0;
  else if (InChain(this) && ++cycleEntries >= kMostNesting)
    return;
  propagationChain[propagationDepth] = this;
  const float level = GetVolume();
  // One list of live children per nesting level, kept between calls so a propagation allocates nothing.
  thread_local std::vector<std::vector<std::shared_ptr<IVolume>>> scratch(kMostNesting);
  std::vector<std::shared_ptr<IVolume>>& alive = scratch[propagationDepth];
  {
    std::lock_guard lock(childrenMutex_);
    alive.reserve(children_.size());
    std::erase_if(children_, [&alive](const std::weak_ptr<IVolume>& entry) {
      std::shared_ptr<IVolume> child = entry.lock();
      if (!child) return true;
      alive.push_back(std::move(child));
      return false;
    });
  }
  ++propagationDepth;
  for (const auto& child : alive) child->SetParentVolume(level);
  alive.clear();
  --propagationDepth;
}

void VolumeController::Fade(float target, std::uint32_t milliseconds, float curve) {
  const VolumeFade fade =
      VolumeFade::Begin(volume_.load(std::memory_order_relaxed), ClampVolume(target), milliseconds, curve);
  fade_.disconnect();
  std::weak_ptr<VolumeController> weak = weak_from_this();
  fade_ = ConnectSelfEnding(SoundSignal, [weak = std::move(weak), fade](const SignalConnection& self) {
    const std::shared_ptr<VolumeController> controller = weak.lock();
    if (!controller) {
      self.disconnect();
      return;
    }
    const std::int64_t now = SoundClockNow();
    if (fade.Ended(now)) {
      controller->volume_.store(fade.target, std::memory_order_relaxed);
      self.disconnect();
    } else {
      controller->volume_.store(fade.At(now), std::memory_order_relaxed);
    }
    controller->Propagate();
  });
}

std::size_t VolumeController::ChildEntries() const {
  std::lock_guard lock(childrenMutex_);
  return children_.size();
}

}  // namespace Brel
