#include "sound/script/sound_api.h"

#include <memory>

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "sound/script/sound_classes.h"

namespace Torvan {

namespace {

// The object behind `idx` as a volume, when the value is an instance of T's class or of a script
// class derived from it; empty otherwise.
template <class T>
std::shared_ptr<Brel::IVolume> VolumeOf(HSQUIRRELVM vm, SQInteger idx) {
  const Sqrat::ClassData* data = Sqrat::ClassType<T>::Get(vm);
  if (!data) return {};
  sq_pushobject(vm, data->ClassObject());
  sq_push(vm, idx);  // a stack slot from the bottom: the push above does not move it
  const bool isInstance = sq_instanceof(vm) == SQTrue;
  sq_pop(vm, 2);
  if (!isInstance) return {};
  SQUserPointer up = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, idx, &up, nullptr))) return {};
  auto* native = static_cast<T*>(data->NativeOf(up));
  std::shared_ptr<void> owner = data->OwnerOf(up);
  if (!native || !owner) return {};
  return std::shared_ptr<Brel::IVolume>(std::move(owner), native);
}

// VolumeController.Add(child): any value; instances of the three sound classes (script subclasses
// included) join the group, everything else is ignored.
SQInteger AddChild(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 2) return sq_throwerror(vm, Sqrat::kWrongParameterCount);
  VolumeController* group = nullptr;
  if (SQ_FAILED(Sqrat::detail::EnterThis(vm, group))) return SQ_ERROR;
  if (sq_gettype(vm, 2) != OT_INSTANCE) return 0;
  std::shared_ptr<Brel::IVolume> child = VolumeOf<SoundPlayer>(vm, 2);
  if (!child) child = VolumeOf<StreamingSoundPlayer>(vm, 2);
  if (!child) child = VolumeOf<VolumeController>(vm, 2);
  if (child) group->Add(child);
  return 0;
}

}  // namespace

void RegisterSoundAPI(Sqrat::Table& torvan) {
  HSQUIRRELVM vm = torvan.GetVM();

  Sqrat::Class<SoundPlayer, Sqrat::SharedPoolAllocator<SoundPlayer>> soundPlayer(vm, "SoundPlayer");
  soundPlayer.Func("Stop", &SoundPlayer::Stop)
      .Func("Open", &SoundPlayer::OpenPackaged)
      .Func("RawOpen", &SoundPlayer::OpenPlain)
      .Func("Play", &SoundPlayer::Play)
      .Func("SetPos", &SoundPlayer::SetPos)
      .Func("SetVolume", &SoundPlayer::SetVolume);
  torvan.Bind("SoundPlayer", soundPlayer);

  Sqrat::Class<StreamingSoundPlayer, Sqrat::SharedPoolAllocator<StreamingSoundPlayer>> streaming(
      vm, "StreamingSoundPlayer");
  streaming.Func("Open", &StreamingSoundPlayer::OpenPackaged)
      .Func("RawOpen", &StreamingSoundPlayer::OpenPackaged)
      .Func("Play", &StreamingSoundPlayer::Play)
      .Func("Stop", &StreamingSoundPlayer::Stop)
      .Func("SetPos", &StreamingSoundPlayer::SetPos)
      .Func("GetPos", &StreamingSoundPlayer::GetPos)
      .Func("SetVolume", &StreamingSoundPlayer::SetVolume)
      .Func("Fade", &StreamingSoundPlayer::Fade)
      .Func("FadeBackground", &StreamingSoundPlayer::FadeBackground)
      .Func("StopBackground", &StreamingSoundPlayer::StopBackground);
  torvan.Bind("StreamingSoundPlayer", streaming);

  Sqrat::Class<VolumeController, Sqrat::SharedPoolAllocator<VolumeController>> controller(vm,
                                                                                          "VolumeController");
  controller.Func("SetVolume", &VolumeController::SetVolume)
      .SquirrelFunc("Add", &AddChild)
      .Func("Fade", &VolumeController::Fade);
  torvan.Bind("VolumeController", controller);
}

}  // namespace Torvan
