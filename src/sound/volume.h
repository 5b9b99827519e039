#pragma once
// The volume model. Every sound object has two linear volumes, 0..1: its own and a parent volume that
// the volume group above it sets; what is heard is their product. Groups (VolumeController) nest and
// push the product of their two volumes into their children.
//
// A linear volume reaches the device as hundredths of a decibel: 3322 x log10 v (every halving of v is
// 10 dB quieter), silence at 0.002 and below.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/threads/engine_signals.h"

namespace Brel {

// Below 0 gives 0; above 1, or not a number, gives 1.
float ClampVolume(float v);

// The device volume (-10000..0) of a linear volume, computed in 32-bit floats and truncated.
std::int32_t DeviceVolume(float v);

class IVolume {
 public:
  // Own volume x parent volume.
  virtual float GetVolume() = 0;
  // Store the clamped value and make the change heard.
  virtual void SetVolume(float v) = 0;
  virtual void SetParentVolume(float v) = 0;

 protected:
  // Objects are owned through their concrete type, never deleted as an IVolume.
  ~IVolume() = default;
};

// A volume moving from `start` to `target` over `milliseconds` on the sound clock: the share of the
// way done is (elapsed whole ms / duration) ^ curve.
struct VolumeFade {
  float start = 1.0f;
  float target = 1.0f;
  std::uint32_t milliseconds = 0;
  float curve = 1.0f;
  std::int64_t startTime = 0;
  std::int64_t endTime = 0;

  static VolumeFade Begin(float start, float target, std::uint32_t milliseconds, float curve);
  bool Ended(std::int64_t now) const { return now >= endTime; }
  float At(std::int64_t now) const;
};

// A volume group. Children are held weakly: a child that is gone is dropped the next time the group
// meets it, and on every 64th Add. The child list has a lock because the game thread adds while a fade
// on the sound thread walks the list; children are called outside it.
//
// A fade runs on the sound thread and holds the controller weakly, so Fade needs the controller to be
// owned by a std::shared_ptr (a controller without one cannot fade: the job ends at its first tick).
class VolumeController : public IVolume, public std::enable_shared_from_this<VolumeController> {
 public:
  VolumeController() = default;
  virtual ~VolumeController();
  VolumeController(const VolumeController&) = delete;
  VolumeController& operator=(const VolumeController&) = delete;

  float GetVolume() override;
  void SetVolume(float v) override;
  void SetParentVolume(float v) override;

  // Sets the child's parent volume to this group's level at once, then keeps it in step.
  void Add(const std::shared_ptr<IVolume>& child);
  // Moves the own volume to `target` on the sound thread; replaces a running fade. 0 ms reaches the
  // target at the next sound tick.
  void Fade(float target, std::uint32_t milliseconds, float curve);

  // Entries in the child list, expired ones included until they are purged.
  std::size_t ChildEntries() const;

 private:
  void Propagate();

  SignalConnection fade_;
  std::atomic<float> volume_{1.0f};
  std::atomic<float> parentVolume_{1.0f};
  mutable std::mutex childrenMutex_;
  std::vector<std::weak_ptr<IVolume>> children_;
  std::uint32_t addCounter_ = 0;
};

}  // namespace Brel
