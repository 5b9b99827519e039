#pragma once
// Torvan::InputRecorder, the script class "InputRecorder": a replay recorder (replay/input_recorder.h)
// whose file header carries a script value, "userdata" (replay/replay_header.h), and whose tracks are
// bound to script devices (InputSingle or InputMulti, script subclasses included).
//
// Devices: the recorder keeps one weak reference per track index to the device a script bound there.
// A device that has died meanwhile is unbound before any operation reaches it. A track is ended (its
// device back to live input) before it is dropped or replaced: by Clear, by a Load that succeeds, and
// when another device is bound to it. Destruction gives every bound device still alive its live input
// back. Operations on an index without a track do nothing; IsFinished is then true.
//
// Paths of the script functions follow the rules of torvan.SaveTable: absolute names and `..` are a
// script error.
#include <cstdint>
#include <memory>
#include <vector>

#include <sqrat.h>

#include "input/replay/input_recorder.h"

namespace Torvan {

class InputRecorder : public Brel::InputRecorder, public std::enable_shared_from_this<InputRecorder> {
 public:
  // SetDevice refuses track indexes from here on. The track array grows to the index, so one stray
  // index in the billions would take gigabytes; a replay's u32 track count is never the limit.
  static constexpr std::int32_t kMaxTracks = 65536;

  InputRecorder() = default;
  ~InputRecorder() override;

  // The replay with userdata as its header, read back into a new table on the main machine; false,
  // nothing changed, when the file or its header is damaged (see LoadReplay).
  bool Load(const char* path, std::uint32_t version) override;
  // False when userdata cannot be imaged or compressed, or the file cannot be written (the old file
  // then stays).
  bool Save(const char* path, std::uint32_t version) override;
  // Load with the new userdata table made on `vm`.
  bool LoadReplay(HSQUIRRELVM vm, const char* path, std::uint32_t version);

  void ResetDevice(std::int32_t index) override;
  // Ends every track first.
  void ClearTracks() override;
  void BeginPlay(std::int32_t index) override;
  void BeginRecord(std::int32_t index) override;
  void EndTrack(std::int32_t index) override;

  // Script members.
  const Sqrat::Object& GetUserdata() const { return userdata_; }
  void SetUserdata(const Sqrat::Object& value) { userdata_ = value; }
  // Binds an InputSingle or InputMulti; any other value does nothing. An index outside 0 ..
  // kMaxTracks - 1 is a script error (std::out_of_range).
  void SetDeviceValue(std::int32_t index, const Sqrat::Object& device);
  // SetDeviceValue for a device held natively; null does nothing.
  void SetSharedDevice(std::int32_t index, std::shared_ptr<Brel::InputDeviceBase> device);
  // Playback has used every word (true without a track).
  bool IsFinished(std::int32_t index) const;

 private:
  struct BoundDevice {
    std::weak_ptr<Brel::InputDeviceBase> owner;
    Brel::InputDeviceBase* device = nullptr;  // what the track was given, to recognise it
  };

  // Unbinds the track's device when it is the one a script bound there and it has died.
  void ForgetDeadDevice(std::int32_t index);
  void EndTracks();

  Sqrat::Object userdata_;
  std::vector<BoundDevice> devices_;
};

// Binds "InputRecorder" into `torvan`.
void RegisterInputRecorder(Sqrat::Table& torvan);

}  // namespace Torvan
